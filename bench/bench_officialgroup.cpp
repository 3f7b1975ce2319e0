// prepareOfficialGroupQRCode on a 6000 x 4000 photo holding a QR code, against the sum of its bare
// steps in the same run: QImageReader's full decode, ZXing::ReadBarcodes on the decoded pixels and
// QImage::save as PNG into a buffer.
//   skyvane_bench_officialgroup
// Prints medians of 7 interleaved rounds, the ratio (limit 1.15) and the peak extra resident memory
// of one intake against the decoded image's size (limit 2x).

#include "BenchSupport.h"
#include "SampleQRCode.h"
#include "campaign/SVOfficialGroup.h"
#include "net/Errors.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace skyvane;

namespace {

// Builds the test input in memory: a gradient sky, a dark apron and a QR code, saved as a JPEG at
// quality 90. The intake and the bare decode both start from these same bytes.
QByteArray groupBenchPhoto() {
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, photo.height());
    sky.setColorAt(0, QColor(110, 150, 205));
    sky.setColorAt(1, QColor(225, 228, 232));
    painter.fillRect(photo.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 70, 80));
    painter.drawRect(0, 3300, 6000, 700); // the apron
    const QImage code =
        sample::renderSampleQRCode(QStringLiteral("https://www.skyvane.example/group/official"), 12);
    // The code covers x 2400 to 3600 and y 1200 to 2400, clear of the apron that starts at y 3300.
    // Fast scaling takes the nearest pixel, so module edges stay hard instead of blurring.
    painter.drawImage(QRect(2400, 1200, 1200, 1200),
                      code.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::FastTransformation));
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 90);
    return bytes;
}

double groupBenchMs(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Gives a null image if the bytes cannot be decoded. The buffer's data must be set before it is
// opened.
QImage bareDecode(const QByteArray& bytes) {
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    return reader.read();
}

bool bareDetect(const QImage& image) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view borrows the image's pixels without copying them. A 32-bit RGB pixel lies in memory
    // as B, G, R, X on a little-endian machine, hence BGRX; the stride is passed so that rows are
    // found by their real length.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::BGRX,
                                int(image.bytesPerLine()));
    return !ZXing::ReadBarcodes(view, hints).empty();
}

QByteArray bareEncode(const QImage& image) {
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    image.save(&output, "PNG");
    return png;
}

// Returns "PNG" on success, or the error's message if the intake refuses the photo; pngSize is
// then left as the caller set it.
QString oursOnce(const QByteArray& bytes, qint64* pngSize) {
    try {
        *pngSize = prepareOfficialGroupQRCode(bytes).size();
        return QStringLiteral("PNG");
    } catch (const APIError& error) {
        return error.message();
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray photo = groupBenchPhoto();
    qint64 pngSize = 0;
    // This untimed run shows whether the intake succeeds; the timed runs below drop the outcome.
    const QString outcome = oursOnce(photo, &pngSize);
    std::printf("input JPEG %.1f MiB; intake: %s (%.2f MiB)\n", photo.size() / 1048576.0, qPrintable(outcome),
                pngSize / 1048576.0);

    std::vector<double> ours, decode, detect, encode, sums;
    for (int round = 0; round < 7; ++round) {
        qint64 ignored = 0;
        ours.push_back(groupBenchMs([&] { oursOnce(photo, &ignored); }));
        QImage image;
        bool found = false;
        // Detection and encoding below work on the image decoded here, so the three steps must
        // keep this order.
        const double d = groupBenchMs([&] { image = bareDecode(photo); });
        const double z = groupBenchMs([&] { found = bareDetect(image); });
        const double e = groupBenchMs([&] { bareEncode(image); });
        if (!found)
            std::printf("bare detection found no code\n");
        decode.push_back(d);
        detect.push_back(z);
        encode.push_back(e);
        // Summed per round, because a median of sums is not the sum of medians: steps (1, 5), (2,
        // 1), (9, 2) give sums 6, 3, 11 with median 6, while the medians add up to 4.
        sums.push_back(d + z + e);
    }
    const double oursMs = bench::median(ours);
    const double sumMs = bench::median(sums);
    std::printf("ours %.1f ms; bare decode %.1f + detect %.1f + encode %.1f = %.1f ms (median of sums)\n",
                oursMs, bench::median(decode), bench::median(detect), bench::median(encode), sumMs);
    std::printf("ratio %.3f (limit 1.15)\n", oursMs / sumMs);

    // Four bytes a pixel: 96,000,000 bytes, about 91.6 MiB, so the limit of 2 is about 183 MiB.
    const double decodedMiB = 6000.0 * 4000.0 * 4.0 / 1048576.0;
    // The peak only ever rises, so it is reset right before the intake; otherwise the timed rounds
    // would count too.
    const qint64 baseline = bench::resetPeakResidentKiB();
    qint64 ignored = 0;
    oursOnce(photo, &ignored);
    const double peakMiB = double(bench::statusKiB("VmHWM") - baseline) / 1024.0;
    std::printf("peak extra resident memory %.1f MiB; decoded image %.1f MiB; ratio %.2f (limit 2)\n",
                peakMiB, decodedMiB, peakMiB / decodedMiB);
    return 0;
}
