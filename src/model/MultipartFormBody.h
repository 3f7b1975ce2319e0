#pragma once

#include "net/Errors.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace skyvane {

// The multipart/form-data layout of every file upload: text fields sorted by name, then exactly
// one file part, under a fresh "Skyvane-<UUID>" boundary.
struct MultipartFormBody {
    QString boundary;
    QByteArray data;
    QString contentType;

    // Throws MultipartFieldError when a field name, the file field or the MIME type holds a CR,
    // an LF or a double quote: they would let a value forge part headers.
    static MultipartFormBody build(const QMap<QString, QString>& fields, const QString& fileField,
                                   const QString& fileName, const QString& mimeType,
                                   const QByteArray& fileData);
};

class MultipartFieldError : public Error {
public:
    QString description() const override;
};

} // namespace skyvane
