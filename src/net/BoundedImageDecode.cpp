#include "net/BoundedImageDecode.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace skyvane {

namespace {

bool isJPEG(const QByteArray& format) {
    return format == "jpeg" || format == "jpg";
}

bool headerGivesDecodedSize(const QByteArray& format) {
    return isJPEG(format) || format == "png" || format == "gif" || format == "webp" || format == "bmp" ||
           format == "tiff" || format == "tif";
}

// Whether libjpeg decodes the picture in one pass, holding only the rows at hand: a sequential
// frame (baseline or extended) whose first scan carries every component. Read from the markers up
// to that scan; anything else, or anything unreadable, counts as not.
bool jpegDecodesInOnePass(const QByteArray& data) {
    const auto byteAt = [&data](qsizetype at) { return quint8(data.at(at)); };
    if (data.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        return false;
    int frameComponents = 0;
    bool sequential = false;
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (byteAt(at) != 0xFF)
            return false;
        const quint8 marker = byteAt(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a segment
            at += 2;
            continue;
        }
        const qsizetype length = (qsizetype(byteAt(at + 2)) << 8) | byteAt(at + 3);
        const qsizetype body = at + 4;
        if (length < 2 || at + 2 + length > data.size())
            return false;
        // Frame headers: C0 to CF but for C4 (tables), C8 (reserved) and CC (arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 8)
                return false;
            sequential = marker == 0xC0 || marker == 0xC1 || marker == 0xC9;
            frameComponents = byteAt(body + 5);
        } else if (marker == 0xDA) { // the first scan
            return sequential && frameComponents > 0 && length >= 3 && byteAt(body) >= frameComponents;
        }
        at += 2 + length;
    }
    return false;
}

qint64 decodeBudgetPixels(int limit) {
    return std::max(kDecodeSlack * qint64(limit) * limit, kDecodeFloorPixels);
}

} // namespace

qint64 decodeBudgetBytes(int limit) {
    return decodeBudgetPixels(limit) * 4;
}

QImage decodeBoundedImage(const QByteArray& data, int limit) {
    return decodeBoundedImageWithin(data, limit, decodeBudgetBytes(limit));
}

QImage decodeBoundedImageWithin(const QByteArray& data, int limit, qint64 budgetBytes) {
    if (limit < 1 || data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    // The size is the stored one, before turning upright; the longest side is the same either way.
    const QSize size = reader.size();
    if (!headerGivesDecodedSize(format) || size.isEmpty())
        return {};
    const bool reducing = std::max(size.width(), size.height()) > limit;
    const QSize reduced =
        reducing ? size.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : size;
    qint64 held = qint64(size.width()) * size.height();
    if (reducing && isJPEG(format) && jpegDecodesInOnePass(data)) {
        // The smallest step of an eighth that still covers the reduced size.
        held = qint64(std::min(size.width(), reduced.width() + (size.width() + 7) / 8)) *
               std::min(size.height(), reduced.height() + (size.height() + 7) / 8);
    }
    if (held * 4 > budgetBytes)
        return {};
    if (reducing)
        reader.setScaledSize(reduced);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A reader that gave more than it was asked for is brought down afterwards.
    if (std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace skyvane
