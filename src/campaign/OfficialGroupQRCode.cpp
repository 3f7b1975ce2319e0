// The intake check of an administrator's QR image. It runs on the thread pool: nothing here may
// touch the preferences, the localisation lookup or any widget.

#include "campaign/SVOfficialGroup.h"

#include "net/Errors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <ZXing/ReadBarcode.h>

namespace skyvane {

namespace {

constexpr int kIntakeMaxSide = 6000;
constexpr qint64 kIntakeMaxPixels = 24'000'000;

[[noreturn]] void failIntake(const char* text) {
    throw APIError::server(QString::fromUtf8(text));
}

// The decoded pixels as zxing-cpp reads them, without a copy where the layout already fits. A
// translucent image is laid on white first: its clear pixels would otherwise read as black.
bool containsQRCode(const QImage& decoded) {
    QImage image = decoded;
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < opaque.height(); ++y) {
            auto* target = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < opaque.width(); ++x) {
                const QRgb p = row[x];
                const int clear = 255 - qAlpha(p);
                target[x] = qRgb(qRed(p) + clear, qGreen(p) + clear, qBlue(p) + clear);
            }
        }
        image = std::move(opaque);
    }
    ZXing::ImageFormat format;
    switch (image.format()) {
    case QImage::Format_RGB32:
        format = ZXing::ImageFormat::BGRX; // 0xffRRGGBB, little-endian in memory
        break;
    case QImage::Format_Grayscale8:
        format = ZXing::ImageFormat::Lum;
        break;
    case QImage::Format_RGB888:
        format = ZXing::ImageFormat::RGB;
        break;
    case QImage::Format_RGBX8888:
        format = ZXing::ImageFormat::RGBX;
        break;
    default:
        image = image.convertToFormat(QImage::Format_RGB32);
        format = ZXing::ImageFormat::BGRX;
        break;
    }
    if (Q_BYTE_ORDER == Q_BIG_ENDIAN && format == ZXing::ImageFormat::BGRX)
        format = ZXing::ImageFormat::XRGB;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), format,
                                int(image.bytesPerLine()));
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    for (const ZXing::Result& result : results) {
        if (result.isValid())
            return true;
    }
    return false;
}

} // namespace

QByteArray prepareOfficialGroupQRCode(const QByteArray& imageBytes) {
    return prepareOfficialGroupQRCode(imageBytes, kOfficialGroupMaxPNGBytes);
}

QByteArray prepareOfficialGroupQRCode(const QByteArray& imageBytes, qint64 maxPNGBytes) {
    QBuffer input;
    input.setData(imageBytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The header's size, read before a single pixel is decoded: a huge image is refused for the
    // price of its first bytes.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 ||
        std::max(size.width(), size.height()) > kIntakeMaxSide ||
        qint64(size.width()) * size.height() > kIntakeMaxPixels)
        failIntake(kOfficialGroupInvalidImageText);

    QImage image = reader.read();
    if (image.isNull())
        failIntake(kOfficialGroupInvalidImageText);

    if (!containsQRCode(image))
        failIntake(kOfficialGroupNoCodeText);

    if (!QImageWriter::supportedImageFormats().contains(QByteArrayLiteral("png")))
        failIntake(kOfficialGroupImageFailedText);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!image.save(&output, "PNG") || png.size() > maxPNGBytes)
        failIntake(kOfficialGroupTooLargeText);
    return png;
}

} // namespace skyvane
