#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace skyvane::sample {

// A QR code for `text`, black on white, `modulePixels` pixels a module, with a quiet zone of
// four modules: what the sample server serves as the official group's code, and what tests and
// benchmarks paint into their generated photos.
QImage renderSampleQRCode(const QString& text, int modulePixels = 8);
// The same as PNG bytes.
QByteArray sampleQRCodePNG(const QString& text, int modulePixels = 8);

} // namespace skyvane::sample
