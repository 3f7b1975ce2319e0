/*
 * Encodes a text with ZXing and paints each dark module as a square block of pixels on white, as a
 * QImage or as PNG bytes.
 */
#include "SampleQRCode.h"

#include <QBuffer>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace skyvane::sample {

QImage renderSampleQRCode(const QString& text, int modulePixels) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // The writer adds no margin because the quiet zone is added below.
    writer.setMargin(0);
    // Width and height 0: one matrix cell per module, scaled here.
    const ZXing::BitMatrix matrix = writer.encode(text.toStdString(), 0, 0);
    const int quiet = 4;
    // A code of 21 modules gives 21 + 2 * 4 = 29, so 232 pixels a side at 8 pixels a module.
    const int modules = matrix.width() + 2 * quiet;
    QImage image(modules * modulePixels, modules * modulePixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (!matrix.get(x, y))
                continue;
            for (int dy = 0; dy < modulePixels; ++dy) {
                // An RGB32 scan line is an array of QRgb, so its pixels can be written directly.
                auto* row = reinterpret_cast<QRgb*>(image.scanLine((y + quiet) * modulePixels + dy));
                for (int dx = 0; dx < modulePixels; ++dx)
                    row[(x + quiet) * modulePixels + dx] = qRgb(0, 0, 0);
            }
        }
    }
    return image;
}

QByteArray sampleQRCodePNG(const QString& text, int modulePixels) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    renderSampleQRCode(text, modulePixels).save(&buffer, "PNG");
    return png;
}

} // namespace skyvane::sample
