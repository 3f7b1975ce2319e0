// QR detection with zxing-cpp.

#include "campaign/QRCodeModule.h"

#include <QtPlugin>

#include <ZXing/ReadBarcode.h>

namespace skyvane {

namespace {

// The decoded pixels as zxing-cpp reads them, without a copy where the layout already fits. A
// translucent image is laid on white first: its clear pixels would otherwise read as black.
bool zxingFindsQRCode(const QImage& decoded) {
    // QImage shares its pixel data when copied, so this assignment is cheap until one of the
    // branches below replaces the image.
    QImage image = decoded;
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        // In the premultiplied layout each colour channel is already scaled by alpha, which turns
        // blending over white into a plain addition per channel.
        QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < opaque.height(); ++y) {
            auto* target = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < opaque.width(); ++x) {
                const QRgb p = row[x];
                const int clear = 255 - qAlpha(p);
                // Fully clear gives 0 + 255, white; black at alpha 128 gives 0 + 127, a mid grey.
                // A premultiplied channel is at most its alpha, so the sum stays within 255.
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
    // Layouts such as indexed colour have no match above, so they are converted, and format again
    // describes the bytes in image.
    default:
        image = image.convertToFormat(QImage::Format_RGB32);
        format = ZXing::ImageFormat::BGRX;
        break;
    }
    // Format_RGB32 stores whole 32-bit words, so a big-endian machine holds ff, RR, GG, BB in that
    // order. The other formats are defined byte by byte and stay as they are.
    if (Q_BYTE_ORDER == Q_BIG_ENDIAN && format == ZXing::ImageFormat::BGRX)
        format = ZXing::ImageFormat::XRGB;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view borrows the pixels, so image must live until the read is over. The stride is passed
    // because QImage pads rows to four bytes: five RGB888 pixels take 15 bytes in a row of 16.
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

class ZXingQRCodeModule final : public QObject, public QRCodeModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.skyvane.QRCodeModule/1")
    Q_INTERFACES(skyvane::QRCodeModule)
public:
    bool containsQRCode(const QImage& decoded) const override { return zxingFindsQRCode(decoded); }
};

} // namespace skyvane

#include "ZXingQRCodeModule.moc"
