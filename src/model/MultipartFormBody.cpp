/*
 * Lays out an upload body in memory: it checks the names, writes the text parts, adds the file
 * part and closes with the final boundary. The boundary is chosen once and used for each delimiter
 * and for the content type, so the two must travel together.
 */
#include "model/MultipartFormBody.h"

#include "net/APIClient.h"
#include "net/Localization.h"

#include <QUuid>

namespace skyvane {

namespace {

// True when the text can stand inside a quoted header value without ending the quote or the line.
bool headerSafe(const QString& text) {
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(u'"');
}

} // namespace

QString MultipartFieldError::description() const {
    return localizedText(QStringLiteral("表单字段名称无效"));
}

MultipartFormBody MultipartFormBody::build(const QMap<QString, QString>& fields, const QString& fileField,
                                           const QString& fileName, const QString& mimeType,
                                           const QByteArray& fileData) {
    // Checked before anything is written. Field values are not checked, as they sit in the part
    // body, where line breaks and quotes are plain content.
    if (!headerSafe(fileField) || !headerSafe(mimeType))
        throw MultipartFieldError();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (!headerSafe(it.key()))
            throw MultipartFieldError();
    }

    MultipartFormBody body;
    body.boundary = QStringLiteral("Skyvane-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString crlf = QStringLiteral("\r\n");
    QByteArray& out = body.data;
    // Only a size hint: a 1000-byte file with three fields reserves 1000 + 512 + 384 = 1896 bytes,
    // and longer texts still fit by growing.
    out.reserve(fileData.size() + 512 + fields.size() * 128);

    // QMap iterates in ascending name order.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        appendString(out, QStringLiteral("--") + body.boundary + crlf);
        appendString(out, QStringLiteral("Content-Disposition: form-data; name=\"") + it.key() + u'"' + crlf);
        appendString(out, crlf);
        appendString(out, it.value() + crlf);
    }

    QString cleanedName = fileName;
    // The file name is cleaned rather than refused: a"b.jpg is sent as ab.jpg.
    cleanedName.remove(u'"').remove(u'\r').remove(u'\n');
    appendString(out, QStringLiteral("--") + body.boundary + crlf);
    appendString(out, QStringLiteral("Content-Disposition: form-data; name=\"") + fileField +
                          QStringLiteral("\"; filename=\"") + cleanedName + u'"' + crlf);
    appendString(out, QStringLiteral("Content-Type: ") + mimeType + crlf);
    // The empty line ends the part's headers; without it the file bytes would be read as headers.
    appendString(out, crlf);
    // Appended as raw bytes, since a trip through QString would damage binary data.
    out.append(fileData);
    appendString(out, crlf + QStringLiteral("--") + body.boundary + QStringLiteral("--") + crlf);

    body.contentType = QStringLiteral("multipart/form-data; boundary=") + body.boundary;
    return body;
}

} // namespace skyvane
