#pragma once

#include "net/Errors.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace skyvane::MacImageProcessor {

// Largest file or image byte count that is read at all (50 MiB).
inline constexpr qint64 kMaxInputBytes = 52'428'800;
// Largest JPEG the server accepts (5 MiB).
inline constexpr qint64 kMaxJPEGBytes = 5'242'880;
// Longest side of a decoded picture.
inline constexpr int kMaxImageSide = 6000;

struct Imported {
    QImage image;     // orientation applied, longest side at most kMaxImageSide
    QByteArray data;  // the file's bytes, unchanged
    QString filename; // last path component, or the name the caller gave
};

class Failure : public Error {
public:
    enum class Kind { Invalid, TooLarge, Compression };

    explicit Failure(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    QString description() const override;

private:
    Kind kind_;
};

// The chosen file exists but the system would not hand over its bytes.
class FileReadError : public Error {
public:
    FileReadError(QString filename, QString detail)
        : filename_(std::move(filename)), detail_(std::move(detail)) {}
    const QString& filename() const { return filename_; }
    // Qt's own English wording, for diagnostics only.
    const QString& detail() const { return detail_; }
    QString description() const override;

private:
    QString filename_;
    QString detail_;
};

// Reads a file the person picked. Throws Failure (TooLarge for anything but a regular file of at
// most kMaxInputBytes, Invalid for bytes that are no picture) or FileReadError.
Imported importFile(const QString& path);

// Decodes picture bytes. Throws Failure (TooLarge for empty or oversized data, Invalid).
Imported decode(QByteArray data, QString filename);

// Encodes the image as JPEG of at most `limit` bytes, lowering the quality and then the size.
// Throws Failure (Compression) when no encoding fits.
QByteArray compressJPEG(const QImage& image, qint64 limit = kMaxJPEGBytes);

} // namespace skyvane::MacImageProcessor
