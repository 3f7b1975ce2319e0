#include "net/BoundedImageDecode.h"

#include "net/DecodeFootprint.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace skyvane {

namespace {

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

qint64 decodeBudgetBytes(int limit) {
    const qint64 square = qint64(limit) * limit;
    return std::max(kDecodeSlack * square * 4, kDecodeFloorPixels * 8) + square * 4;
}

QImage decodeBoundedImage(const QByteArray& data, int limit) {
    return decodeBoundedImageWithin(data, limit, decodeBudgetBytes(limit));
}

QImage decodeBoundedImageWithin(const QByteArray& data, int limit, qint64 budgetBytes) {
    if (limit < 1 || data.isEmpty())
        return {};
    const std::optional<DecodeFootprint> footprint = readDecodeFootprint(data);
    if (!footprint || decodePeakBytes(*footprint, limit) > budgetBytes)
        return {};
    QBuffer buffer;
    buffer.setData(footprint->format == "png" ? withoutPngText(data) : data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The reader the footprint was read for, and no other that might claim the bytes.
    QImageReader reader(&buffer, footprint->format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // The stored size, before turning upright; the longest side is the same either way.
    const QSize reduced = reducedSize(footprint->size, limit);
    if (footprint->reducedWhileDecoded && reduced != footprint->size)
        reader.setScaledSize(reduced);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImageIOHandler::Transformations transformation = reader.transformation();
    if (image.depth() > 32 || std::max(image.width(), image.height()) > limit)
        toFourBytesAPixel(image);
    // A reader that gave more than it was asked for is brought down here.
    if (std::max(image.width(), image.height()) > limit)
        image =
            image.scaled(reducedSize(image.size(), limit), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    turnUpright(image, transformation);
    return image;
}

} // namespace skyvane
