#include "decoder/PictureDecode.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace skyvane::decoder {

namespace {

QSize fittedSize(QSize size, int limit, bool roundToNearest) {
    const int longest = std::max(size.width(), size.height());
    if (limit < 1 || longest <= limit)
        return size;
    if (roundToNearest) {
        const double scale = double(limit) / longest;
        return QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
    }
    return size.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// At four bytes a pixel, so that reducing it makes no copy of the whole picture: converted in place
// from a deeper format, through a copy from a shallower one.
void toFourBytesAPixel(QImage& image) {
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        return;
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// As QImageReader turns a picture upright, from the reduced picture rather than the whole one.
void turnUpright(QImage& image, QImageIOHandler::Transformations transformation) {
    if (transformation == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
        return;
    }
    if (transformation & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        image.mirror(transformation & QImageIOHandler::TransformationMirror,
                     transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
}

} // namespace

Decoded decodePicture(const QByteArray& bytes, const QByteArray& format, int limit, bool upright,
                      bool roundToNearest) {
    const auto fitWithin = [&](QSize size, int most) { return fittedSize(size, most, roundToNearest); };
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    // A named reader and no other: the client chose it from the picture's own header.
    reader.setAutoDetectImageFormat(format.isEmpty());
    reader.setAutoTransform(false);
    // libjpeg decodes straight to a step of an eighth of the size; other readers decode whole.
    const QSize stored = reader.size();
    const bool jpeg = reader.format() == "jpeg";
    if (jpeg && stored.isValid() && fitWithin(stored, limit) != stored)
        reader.setScaledSize(fitWithin(stored, limit));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    Decoded decoded;
    decoded.decodedSize = jpeg && stored.isValid() ? stored : image.size();
    const QImageIOHandler::Transformations transformation = reader.transformation();
    const bool reduce = fitWithin(image.size(), limit) != image.size();
    // A colour table does not travel with the pixels; deep pixels are brought down before reducing.
    if (image.colorCount() > 0 || image.depth() < 8 || (reduce && image.depth() != 32) || image.depth() > 32)
        toFourBytesAPixel(image);
    if (reduce)
        image = image.scaled(fitWithin(image.size(), limit), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (upright)
        turnUpright(image, transformation);
    decoded.image = std::move(image);
    return decoded;
}

} // namespace skyvane::decoder
