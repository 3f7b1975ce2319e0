// The intents' photo preview of a 2,000,000-byte 6000 × 4000 JPEG against a bare scaled
// QImageReader decode to 640 plus a QImageWriter JPEG at quality 80 of the same bytes, measured
// interleaved in one run; then resident memory over 200 previews against its level after the first.

#include "BenchSupport.h"
#include "intents/SVSiriPhotoPreview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds one synthetic JPEG in memory and feeds the same bytes to makePreviewJPEG and to a plain
// Qt decode and encode. After a warm-up, each round times one call of either path, and the medians
// are printed with their ratio. The memory part follows, comparing later readings with the one
// taken after its first preview. An encode that fails ends the process through qFatal; otherwise
// the exit code is 0, and the limits appear only in the printed text.
constexpr qsizetype kSourceBytes = 2'000'000;

// A gradient with noise, encoded at the highest quality that stays within the source size, then
// padded to exactly that size (decoders stop at the end-of-image marker).
QByteArray siriBenchSource() {
    // At four bytes a pixel this image takes 96 MB; it is local, so it is released before any
    // memory reading.
    const QSize size(6000, 4000);
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run. The product wraps at 32 bits, and the top
    // three bits, 0 to 7, become noise of -4 to 3.
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 29) - 4;
            line[x] =
                qRgb(std::clamp(x * 255 / size.width() + noise, 0, 255),
                     std::clamp(y * 255 / size.height() + noise, 0, 255), std::clamp(128 + noise, 0, 255));
        }
    }
    // Tries 90, 85 and so on down to 10 and takes the first that fits; if none does, the process
    // aborts.
    for (int quality = 90; quality > 5; quality -= 5) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", quality);
        if (bytes.size() <= kSourceBytes) {
            std::printf("source: 6000x4000 JPEG quality %d, %lld bytes padded to %lld\n", quality,
                        static_cast<long long>(bytes.size()), static_cast<long long>(kSourceBytes));
            return bytes + QByteArray(kSourceBytes - bytes.size(), '\0');
        }
    }
    qFatal("no quality fits the source size");
}

QByteArray bareScaledJpeg(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header, and setting the scaled size before read lets the JPEG
    // decoder shrink while decoding. For 6000 × 4000 the result is 640 × 426.
    reader.setScaledSize(reader.size().scaled(640, 640, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(80);
    writer.write(image);
    return out;
}

double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray source = siriBenchSource();
    // An argument sets the rounds, with 5 as the floor; text that is not a number reads as 0 and
    // so also gives 5.
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 41;

    // Warm both paths (plugins loaded, caches filled) before measuring.
    (void)skyvane::makePreviewJPEG(source);
    (void)bareScaledJpeg(source);

    std::vector<double> ours;
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        // Alternating the two paths spreads any drift in machine load over both medians.
        ours.push_back(elapsedMs([&] {
            if (!skyvane::makePreviewJPEG(source))
                qFatal("preview failed");
        }));
        bare.push_back(elapsedMs([&] {
            if (bareScaledJpeg(source).isEmpty())
                qFatal("bare path failed");
        }));
    }
    const double oursMedian = skyvane::bench::median(ours);
    const double bareMedian = skyvane::bench::median(bare);
    std::printf("preview median %.2f ms, bare median %.2f ms, ratio %.3f (limit 1.2), %d rounds\n",
                oursMedian, bareMedian, oursMedian / bareMedian, rounds);

    (void)skyvane::makePreviewJPEG(source);
    const qint64 afterFirst = skyvane::bench::statusKiB("VmRSS");
    qint64 peak = afterFirst;
    // Starts at 1 because the preview above is the first of the 200.
    for (int i = 1; i < 200; ++i) {
        (void)skyvane::makePreviewJPEG(source);
        peak = std::max(peak, skyvane::bench::statusKiB("VmRSS"));
    }
    const qint64 last = skyvane::bench::statusKiB("VmRSS");
    // Growth is relative to the first reading: from 50,000 to 51,000 KiB prints 2.00 %.
    std::printf(
        "resident after the first preview %lld KiB, highest over 200 %lld KiB (%.2f %%), after 200 %lld "
        "KiB (%.2f %%; limit 5 %%)\n",
        static_cast<long long>(afterFirst), static_cast<long long>(peak),
        100.0 * double(peak - afterFirst) / double(afterFirst), static_cast<long long>(last),
        100.0 * double(last - afterFirst) / double(afterFirst));
    return 0;
}
