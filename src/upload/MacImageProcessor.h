#pragma once

#include "net/Errors.h"
#include "picture/ImageAllocationLimit.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QRectF>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {
struct UploadFormData;
}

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
    // Camera labels ("拍摄时间", "镜头", "光圈", "快门", "焦距", "机身", "ISO") to their values;
    // "机身" is always there.
    QMap<QString, QString> exif;
};

// Declared pictures larger than this many pixels are refused before anything is allocated.
inline constexpr qint64 kMaxDeclaredPixels = 250'000'000;
// A format that cannot decode at a reduced size allocates the whole picture first.
static_assert(kMaxDeclaredPixels * 4 <= kLargestDecodedImageBytes);

class Failure : public Error {
public:
    enum class Kind { Invalid, TooLarge, MissingLogo, Compression };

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

// Reads the bytes of a file the person picked. Throws Failure (TooLarge for anything but a regular
// file of at most kMaxInputBytes) or FileReadError.
QByteArray readFile(const QString& path);
// readFile() and decode(); also Failure Invalid for bytes that are no picture.
Imported importFile(const QString& path);

// Decodes picture bytes. Throws Failure (TooLarge for empty or oversized data, Invalid). Waits for
// the decode on its own thread: never on the shared pool.
Imported decode(QByteArray data, QString filename);
// The same, awaited: the checks before and after the decode run on the shared pool (queued by
// `priority`, higher first), the decode in the client's decode queue, so that no thread waits for
// it. From the main thread. `session`: the member's session the flow started in (decoderSession()),
// -1 for the one as this is called; once it has ended, the picture is not decoded, and this throws
// CancelledError.
QCoro::Task<Imported> decodeQueued(QByteArray data, QString filename, int priority, int session = -1);

// The camera labels of the picture's EXIF data, read with the EXIF module; "机身" is always present
// (and alone when the module is missing).
QMap<QString, QString> exifLabels(const QByteArray& data);

// The wordmark mask of the bundled artwork, made once per process on first use (thread-safe):
// black, with the artwork's darkness as alpha, cropped to the artwork. None when the artwork is
// missing or holds no dark pixel.
const std::optional<QImage>& wordmarkMask();
// The mask made from any artwork; none when it holds no pixel darker than 128.
std::optional<QImage> makeWordmarkMask(const QImage& artwork);

// Where the wordmark of a photo of the given size goes, in photo pixels; empty when nothing is
// drawn. `maskAspect` is the mask's width over its height.
QRectF wordmarkRect(const QSize& photo, double maskAspect, const UploadFormData& form);
// How the wordmark is coloured: white for "#FFFFFF" in any letter case, black for anything else,
// at the form's opacity (fully opaque from 100 up or when unset, clear at 0 and below).
struct WordmarkTint {
    bool white = false;
    double opacity = 1.0;
};
WordmarkTint wordmarkTint(const UploadFormData& form);
// The mask in the tint's colour, at full opacity; the caller applies the opacity.
QImage tintedWordmark(const QImage& mask, bool white);
// The caption band under a photo: its height, the font size (in image pixels) and the side padding.
struct CaptionLayout {
    int band = 0;
    double fontSize = 0;
    double padding = 0;
};
CaptionLayout captionLayout(const QSize& photo);

// The upload image: the photo with the wordmark in its colour and opacity, over a black caption
// band with "Skyvane" and the owner's credit. Throws Failure (MissingLogo, Invalid).
QImage renderWatermark(const QImage& source, const UploadFormData& form, const QString& ownerName);
// The same with a given mask (none: MissingLogo).
QImage renderWatermark(const QImage& source, const UploadFormData& form, const QString& ownerName,
                       const std::optional<QImage>& mask);

// Encodes the image as JPEG of at most `limit` bytes, lowering the quality and then the size.
// Throws Failure (Compression) when no encoding fits.
QByteArray compressJPEG(const QImage& image, qint64 limit = kMaxJPEGBytes);

} // namespace skyvane::MacImageProcessor
