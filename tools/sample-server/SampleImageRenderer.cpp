/*
 * Paints small pictures in memory and returns them as JPEG or PNG bytes. Each public method draws
 * with its own QPainter on a fresh QImage, ends the painter and passes the image to encode(),
 * which throws std::runtime_error when writing fails. Nothing changes between calls: a photo's
 * colours, clouds and angle derive from its id, so one id keeps its composition at different
 * sizes.
 */
#include "SampleImageRenderer.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <stdexcept>

namespace skyvane::sample {

namespace {

// A quality of -1 leaves the choice to the format's default. On failure the writer's error text
// goes into the exception, and no partial bytes are returned.
QByteArray encode(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode a sample image: " + writer.errorString().toStdString());
    return bytes;
}

struct SkyPalette {
    QColor top;
    QColor horizon;
};

// Clear noon, dawn, haze and dusk, picked by photo id.
SkyPalette paletteFor(qint64 photoID) {
    // Ids count from zero up: 6 % 4 = 2 gives the haze pair, and ids four apart share their
    // colours.
    static const SkyPalette palettes[] = {
        {QColor(0x1f, 0x5f, 0xb4), QColor(0xa9, 0xd4, 0xf5)},
        {QColor(0x2b, 0x2f, 0x6b), QColor(0xf5, 0xa6, 0x5b)},
        {QColor(0x6a, 0x86, 0xa3), QColor(0xdc, 0xe4, 0xec)},
        {QColor(0x3d, 0x24, 0x5e), QColor(0xf0, 0x8a, 0x9b)},
    };
    return palettes[photoID % 4];
}

// An airliner seen from below, nose towards +x, one unit long and one unit of wing span.
QPainterPath aircraftPath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(-0.50, -0.036, 1.0, 0.072), 0.036, 0.036);
    for (const double side : {-1.0, 1.0}) {
        QPainterPath part;
        // The wing roots at 0.030 lie inside the body's half height of 0.036, so the pieces join
        // it without a gap.
        part.addPolygon(QPolygonF{QPointF(0.10, 0.030 * side), QPointF(-0.13, 0.50 * side),
                                  QPointF(-0.21, 0.50 * side), QPointF(-0.10, 0.030 * side)});
        part.addPolygon(QPolygonF{QPointF(-0.36, 0.030 * side), QPointF(-0.47, 0.18 * side),
                                  QPointF(-0.52, 0.18 * side), QPointF(-0.47, 0.030 * side)});
        // Only the centre is mirrored: y runs from 0.125 to 0.175 on one side and from -0.175 to
        // -0.125 on the other.
        part.addRoundedRect(QRectF(-0.06, 0.15 * side - 0.025, 0.13, 0.05), 0.02, 0.02);
        // Parts overlap; united() keeps the overlaps filled instead of cutting holes.
        for (const QPolygonF& polygon : part.toSubpathPolygons()) {
            QPainterPath piece;
            piece.addPolygon(polygon);
            piece.closeSubpath();
            path = path.united(piece);
        }
    }
    return path;
}

} // namespace

QByteArray SampleImageRenderer::photoJpeg(qint64 photoID, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();

    const SkyPalette palette = paletteFor(photoID);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, palette.top);
    sky.setColorAt(1, palette.horizon);
    // A new QImage holds uninitialised pixels, so the sky must cover it before anything is blended
    // on top.
    painter.fillRect(image.rect(), sky);

    // The same clouds and attitude at every size of one photo.
    QRandomGenerator random(quint32(photoID) * 7919u + 17u);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // Positions are fractions of the size. An extra cloud or draw here would also change the
        // angle taken from the same generator after the loop.
        const QPointF centre(random.bounded(1.0) * w, (0.15 + random.bounded(0.8)) * h);
        const double radius = (0.08 + random.bounded(0.12)) * w;
        QRadialGradient cloud(centre, radius);
        cloud.setColorAt(0, QColor(255, 255, 255, 110));
        cloud.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setBrush(cloud);
        painter.drawEllipse(centre, radius * 1.6, radius * 0.6);
    }

    painter.save();
    // Points are scaled first, then rotated, then moved. Both axes scale by the width to keep the
    // aircraft's shape: an image 1000 pixels wide gets one about 450 long.
    painter.translate(w * 0.52, h * 0.44);
    painter.rotate(-20.0 + random.bounded(40.0));
    painter.scale(w * 0.45, w * 0.45);
    painter.setBrush(QColor(0x1c, 0x23, 0x2e));
    painter.drawPath(aircraftPath());
    painter.restore();

    QFont font;
    font.setBold(true);
    font.setPixelSize(qMax(12, int(h * 0.16)));
    painter.setFont(font);
    const QRectF label(w * 0.04, h * 0.70, w * 0.92, h * 0.26);
    const QString text = QStringLiteral("#%1").arg(photoID);
    // The shadow is drawn first, 5 pixels off at a height of 500, so that the white text lies over
    // it.
    painter.setPen(QColor(0, 0, 0, 120));
    painter.drawText(label.translated(h * 0.008 + 1, h * 0.008 + 1), Qt::AlignLeft | Qt::AlignBottom, text);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignBottom, text);
    painter.end();
    return encode(image, "jpeg", 85);
}

QByteArray SampleImageRenderer::avatarJpeg(const QString& initials, const QColor& colour) {
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setBold(true);
    font.setPixelSize(52);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, initials);
    painter.end();
    return encode(image, "jpeg", 90);
}

QByteArray SampleImageRenderer::defaultAvatarPng() {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(QColor(0xc8, 0xcd, 0xd3));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf5, 0xf7));
    painter.drawEllipse(QPointF(64, 50), 24, 24);
    // Centred on the bottom edge, so just the upper half shows: shoulders from y = 86, below a
    // head that ends at y = 74.
    painter.drawEllipse(QPointF(64, 128), 46, 42);
    painter.end();
    return encode(image, "png", -1);
}

QByteArray SampleImageRenderer::frameIconPng(const QColor& colour) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 8));
    painter.setBrush(Qt::NoBrush);
    // The 8 pixel pen straddles the radius of 40, so the ring spans 36 to 44 and stays 4 pixels
    // clear of the edge.
    painter.drawEllipse(QPointF(48, 48), 40, 40);
    painter.end();
    return encode(image, "png", -1);
}

} // namespace skyvane::sample
