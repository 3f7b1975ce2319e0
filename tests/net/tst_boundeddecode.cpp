#include "support/TestMain.h"

#include "net/BoundedImageDecode.h"
#include "net/DecodeFootprint.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QDataStream>

#include <malloc.h>
#include <time.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// What the allocator, libpng, libjpeg and the reader keep of their own beyond what the footprint
// counts: a few rows, tables and the first page of every buffer.
constexpr qint64 kToleranceBytes = 6LL << 20;

qint64 threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// A 16 x 16 BMP whose header then says `size`: the reader finds the rows short.
QByteArray bmpDeclaring(QSize size) {
    QByteArray bmp = generatedBMP(QSize(16, 16), 32, false);
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = char((size.width() >> (8 * i)) & 0xFF);
        bmp[22 + i] = char((size.height() >> (8 * i)) & 0xFF);
    }
    return bmp;
}

} // namespace

// Every decode of a server picture is bounded by what its decoder really allocates, in bytes, for
// every size field each accepted format's decoder reads. Each row is a generated picture asked for
// at one of the store's limits (256 and 960 thumbnails, 1240 for the QR view, 4096 for the photo
// window's fitted view, 16384 at actual pixels), with the size it decodes to under the rule in
// BoundedImageDecode.h, or none when the rule refuses it. For each, the kernel's peak of resident
// memory grows by no more than the budget the rule promises at that limit, nor, for an accepted
// one, than the footprint read from its header: the footprint never counts short.
class TestBoundedDecode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Every buffer of more than a few rows gets pages of its own, mapped when it is allocated
        // and given back when it is freed: otherwise a decode reuses pages an earlier one left
        // resident, and its growth reads as nothing.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    }

    void staysWithinTheBudget_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QSize>("expected");

        // GIF: the logical screen against its frames, and where they are.
        QTest::newRow("GIF of 35 bytes, screen 16000 x 16000, frame 1 x 1, at 256")
            << hugeDeclaredPictures().at(0).second << 256 << QSize();
        QTest::newRow("GIF of 35 bytes, screen 16000 x 16000, frame 1 x 1, at 1240")
            << hugeDeclaredPictures().at(0).second << 1240 << QSize();
        QTest::newRow("GIF, screen 16385 x 0, frame 353 x 64 at top 14648, at 960")
            << hugeDeclaredPictures().at(1).second << 960 << QSize();
        QTest::newRow("GIF, screen 0 x 0, frame 64 x 64 at 12000, 9000")
            << generatedGIF(QSize(0, 0), {QRect(12000, 9000, 64, 64)}) << 256 << QSize();
        QTest::newRow("GIF, screen 64 x 64, frame 64 x 64 at 12000, 9000")
            << generatedGIF(QSize(64, 64), {QRect(12000, 9000, 64, 64)}) << 256 << QSize();
        QTest::newRow("GIF, screen 4096 x 4096, frame 1 x 1: the floor exactly")
            << generatedGIF(QSize(4096, 4096), {QRect(0, 0, 1, 1)}) << 256 << QSize(256, 256);
        QTest::newRow("GIF, screen 4096 x 4097, frame 1 x 1: past the floor")
            << generatedGIF(QSize(4096, 4097), {QRect(0, 0, 1, 1)}) << 256 << QSize();
        QTest::newRow("GIF, 1500 x 1000, one whole frame")
            << generatedGIF(QSize(1500, 1000), {QRect(0, 0, 1500, 1000)}) << 256 << QSize(256, 170);
        QTest::newRow("GIF, 1000 x 1000, frames that restore what was under them")
            << generatedGIF(QSize(1000, 1000), {QRect(0, 0, 1000, 1000), QRect(100, 100, 500, 500)}, true)
            << 960 << QSize(960, 960);
        QTest::newRow("GIF, screen 65535 x 65535, frame 1 x 1, at actual pixels")
            << generatedGIF(QSize(65535, 65535), {QRect(0, 0, 1, 1)}) << 16384 << QSize();

        // PNG: every bit depth of every colour type, interlaced or not.
        const QList<QPair<int, QList<int>>> depths{
            {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
        for (const auto& [colourType, bitDepths] : depths) {
            for (const int bitDepth : bitDepths) {
                for (const bool interlaced : {false, true}) {
                    QTest::addRow("PNG 2400 x 1600, colour type %d, %d bits%s", colourType, bitDepth,
                                  interlaced ? ", interlaced" : "")
                        << generatedPNG(QSize(2400, 1600), bitDepth, colourType, interlaced) << 960
                        << QSize(960, 640);
                }
            }
        }
        QTest::newRow("PNG, 16-bit colour and alpha, 4096 x 2048: the floor at eight bytes a pixel")
            << generatedPNG(QSize(4096, 2048), 16, 6) << 256 << QSize(256, 128);
        QTest::newRow("PNG, 16-bit colour and alpha, 8192 x 8192, fitted")
            << generatedPNG(QSize(8192, 8192), 16, 6) << 4096 << QSize();
        QTest::newRow("PNG, 16-bit colour, 6000 x 6000, fitted")
            << generatedPNG(QSize(6000, 6000), 16, 2) << 4096 << QSize();
        QTest::newRow("PNG, 8-bit grey, 8192 x 8192, fitted: the budget exactly")
            << generatedPNG(QSize(8192, 8192), 8, 0) << 4096 << QSize(4096, 4096);
        QTest::newRow("PNG, 8-bit palette, 3840 x 2160")
            << generatedPNG(QSize(3840, 2160), 8, 3) << 256 << QSize(256, 144);
        QTest::newRow("PNG, 16 x 16, its image data inflating 1 GiB past its rows")
            << generatedPNG(QSize(16, 16), 8, 6, false, 1LL << 30) << 256 << QSize();
        QTest::newRow("PNG, 16 x 16 with 100 zTXt chunks of 7 MiB")
            << pngWithCompressedText(100, 7LL << 20) << 256 << QSize(16, 16);

        // JPEG: sequential in one pass, a scan per component, or progressive; 1, 3 or 4
        // components; the first sampled once or 2 x 2.
        const QList<QPair<JPEGScans, const char*>> scans{{JPEGScans::Interleaved, "one pass"},
                                                         {JPEGScans::PerComponent, "a scan per component"},
                                                         {JPEGScans::Progressive, "progressive"}};
        for (const auto& [scan, scanName] : scans) {
            for (const int components : {1, 3, 4}) {
                for (const QSize sampling : {QSize(1, 1), QSize(2, 2)}) {
                    if (components == 1 && sampling != QSize(1, 1))
                        continue;
                    // Held whole, four components sampled once take 62.7 MB of coefficients:
                    // past the budget at 960 with the decoded step and the reduced copy.
                    const bool refused =
                        scan != JPEGScans::Interleaved && components == 4 && sampling == QSize(1, 1);
                    QTest::addRow("JPEG 2800 x 2800, %s, %d components, sampled %d x %d", scanName,
                                  components, sampling.width(), sampling.height())
                        << generatedJPEG(QSize(2800, 2800), components, sampling, scan) << 960
                        << (refused ? QSize() : QSize(960, 960));
                }
            }
        }
        QTest::newRow("JPEG 6000 x 6000, one pass, fitted")
            << generatedJPEG(QSize(6000, 6000), 3, QSize(2, 2), JPEGScans::Interleaved) << 4096
            << QSize(4096, 4096);
        QTest::newRow("JPEG 6000 x 6000, progressive, fitted")
            << generatedJPEG(QSize(6000, 6000), 3, QSize(2, 2), JPEGScans::Progressive) << 4096
            << QSize(4096, 4096);
        QTest::newRow("JPEG 2000 x 1500, progressive, at actual pixels")
            << generatedJPEG(QSize(2000, 1500), 3, QSize(2, 2), JPEGScans::Progressive) << 16384
            << QSize(2000, 1500);
        QTest::newRow("JPEG 2800 x 2800, progressive, 100 scans")
            << progressiveJPEGWithScans(QSize(2800, 2800), 99) << 960 << QSize(960, 960);
        QTest::newRow("JPEG 2800 x 2800, progressive, 10000 scans")
            << progressiveJPEGWithScans(QSize(2800, 2800), 9999) << 960 << QSize();
        QTest::newRow("JPEG 4096 x 4096, progressive, 4 components, at 1240")
            << generatedJPEG(QSize(4096, 4096), 4, QSize(1, 1), JPEGScans::Progressive) << 1240 << QSize();

        // TIFF: the first page's size, its samples, strips or tiles.
        QTest::newRow("TIFF 3000 x 2000, grey, strips of 16 rows")
            << generatedTIFF(QSize(3000, 2000), 1, 8, 16) << 960 << QSize(960, 640);
        QTest::newRow("TIFF 3000 x 2000, colour, one strip")
            << generatedTIFF(QSize(3000, 2000), 3, 8, 2000) << 960 << QSize(960, 640);
        QTest::newRow("TIFF 3000 x 2000, colour, tiles of 256 x 256")
            << generatedTIFF(QSize(3000, 2000), 3, 8, 0, QSize(256, 256)) << 960 << QSize(960, 640);
        QTest::newRow("TIFF 2000 x 1500, 16-bit colour, strips of 64 rows")
            << generatedTIFF(QSize(2000, 1500), 3, 16, 64) << 1240 << QSize(1240, 930);
        QTest::newRow("TIFF 2000 x 1000, 16-bit grey, big-endian")
            << generatedTIFF(QSize(2000, 1000), 1, 16, 100, {}, true) << 256 << QSize(256, 128);
        QTest::newRow("TIFF 4096 x 2048, colour, one strip")
            << generatedTIFF(QSize(4096, 2048), 3, 8, 2048) << 256 << QSize(256, 128);
        QTest::newRow("TIFF 64 x 64, colour, one tile of 8192 x 8192")
            << generatedTIFF(QSize(64, 64), 3, 8, 0, QSize(8192, 8192)) << 256 << QSize();
        QTest::newRow("TIFF 10000 x 10000, colour, its size restated as 16 x 16")
            << generatedTIFF(QSize(10000, 10000), 3, 8, 1, {}, false, false, QSize(16, 16)) << 256 << QSize();
        QTest::newRow("TIFF 10000 x 10000, colour, its size in signed longs, restated as 16 x 16")
            << generatedTIFF(QSize(10000, 10000), 3, 8, 1, {}, false, true, QSize(16, 16)) << 256 << QSize();
        QTest::newRow("TIFF 2000 x 1500, colour, its size in signed longs, restated as 16 x 16")
            << generatedTIFF(QSize(2000, 1500), 3, 8, 16, {}, true, true, QSize(16, 16)) << 256
            << QSize(256, 192);
        QTest::newRow("TIFF 20000 x 20000, grey, strips of 16 rows")
            << generatedTIFF(QSize(20000, 20000), 1, 8, 16) << 1240 << QSize();

        // WebP: lossy and lossless frames, an extended file's canvas, an animation's frame.
        QTest::newRow("WebP 1600 x 1200, lossy")
            << generatedWebP(QSize(1600, 1200), false) << 256 << QSize(256, 192);
        QTest::newRow("WebP 1600 x 1200, lossless")
            << generatedWebP(QSize(1600, 1200), true) << 256 << QSize(256, 192);
        // Alpha compressed losslessly: decoded before the frame when its levels are reduced, as Qt
        // writes it, alongside the frame's rows when not.
        const QByteArray reducedAlpha = translucentWebP(QSize(3000, 3000), true);
        const QByteArray alphaAlongRows = translucentWebP(QSize(3000, 3000), false);
        QTest::newRow("WebP 3000 x 3000, lossy, alpha of reduced levels")
            << reducedAlpha << 256 << QSize(256, 256);
        QTest::newRow("WebP 3000 x 3000, lossy, alpha decoded along its rows")
            << alphaAlongRows << 256 << QSize();
        QTest::newRow("WebP 3000 x 3000, lossy, alpha decoded along its rows, at actual pixels")
            << alphaAlongRows << 4096 << QSize(3000, 3000);
        QTest::newRow("WebP, canvas 16000 x 16000 around a 64 x 64 frame")
            << webPOnCanvas(QSize(16000, 16000), QSize(64, 64), true) << 256 << QSize();
        QTest::newRow("WebP, animation on 1200 x 1200, frame 64 x 64 at 1100, 1100")
            << animatedWebP(QSize(1200, 1200), QRect(1100, 1100, 64, 64), true) << 256 << QSize(256, 256);
        QTest::newRow("WebP, animation on 64 x 64, frame 64 x 64 at 16000, 16000")
            << animatedWebP(QSize(64, 64), QRect(16000, 16000, 64, 64), false) << 256 << QSize();

        // BMP: rows top down or bottom up, bits a pixel, the core header.
        QTest::newRow("BMP 1500 x 1000, 24 bits, top down")
            << generatedBMP(QSize(1500, 1000), 24, true) << 256 << QSize(256, 170);
        QTest::newRow("BMP 1500 x 1000, 24 bits, bottom up")
            << generatedBMP(QSize(1500, 1000), 24, false) << 256 << QSize(256, 170);
        QTest::newRow("BMP 1500 x 1000, 8 bits, top down")
            << generatedBMP(QSize(1500, 1000), 8, true) << 960 << QSize(960, 640);
        QTest::newRow("BMP 4096 x 2048, 1 bit")
            << generatedBMP(QSize(4096, 2048), 1, false) << 256 << QSize(256, 128);
        QTest::newRow("BMP 1000 x 1000, 32 bits, not reduced")
            << generatedBMP(QSize(1000, 1000), 32, true) << 1240 << QSize(1000, 1000);
        QTest::newRow("BMP 800 x 600, 24 bits, core header")
            << generatedBMP(QSize(800, 600), 24, false, true) << 256 << QSize(256, 192);
        QTest::newRow("BMP said to be 6000 x 6000, 32 bits")
            << bmpDeclaring(QSize(6000, 6000)) << 960 << QSize();
        QTest::newRow("BMP said to be 6000 x -6000, 32 bits")
            << bmpDeclaring(QSize(6000, -6000)) << 960 << QSize();
    }
    void staysWithinTheBudget() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QSize, expected);
        QVERIFY(!bytes.isEmpty());
        malloc_trim(0);
        const qint64 before = resetPeakResidentKiB();
        QVERIFY2(statusKiB("VmHWM") - before < 16 * 1024, "the kernel's peak could not be reset");
        const qint64 cpuBefore = threadCpuMicroseconds();
        QImage image = decodeBoundedImage(bytes, limit);
        const qint64 cpu = threadCpuMicroseconds() - cpuBefore;
        const qint64 grown = (statusKiB("VmHWM") - before) * 1024;
        const QSize decoded = image.size();
        image = QImage();
        const qint64 budget = decodeBudgetBytes(limit);
        qInfo("%s: budget %.1f MiB, peak growth %.1f MiB, %lld ms of this thread", QTest::currentDataTag(),
              double(budget) / (1 << 20), double(grown) / (1 << 20), cpu / 1000);
        QCOMPARE(decoded, expected.isValid() ? expected : QSize(0, 0));
        QVERIFY2(
            grown <= budget + kToleranceBytes,
            qPrintable(QStringLiteral("%1 MiB past a budget of %2 MiB").arg(grown >> 20).arg(budget >> 20)));
        if (expected.isValid()) {
            const std::optional<DecodeFootprint> footprint = readDecodeFootprint(bytes);
            QVERIFY(footprint);
            const qint64 counted = decodePeakBytes(*footprint, limit);
            QVERIFY2(grown <= counted + kToleranceBytes,
                     qPrintable(
                         QStringLiteral("%1 MiB held, %2 MiB counted").arg(grown >> 20).arg(counted >> 20)));
        }
        // A refused picture costs its header's read, however much it declares.
        if (!expected.isValid())
            QVERIFY2(cpu < 1'000'000, qPrintable(QStringLiteral("%1 ms").arg(cpu / 1000)));
    }

    // However large a header's sizes, what the footprint counts for them never wraps round to a
    // count within a budget.
    void hugeSizesAreCountedInFull_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray ihdr;
        QDataStream fields(&ihdr, QIODevice::WriteOnly);
        fields << quint32(INT_MAX) << quint32(INT_MAX) << quint8(16) << quint8(6) << quint8(0) << quint8(0)
               << quint8(0);
        QTest::newRow("BMP said to be 2105376125 x 2105376125, 32 bits")
            << bmpDeclaring(QSize(2105376125, 2105376125));
        QTest::newRow("BMP said to be 2147483647 x -2147483647, 32 bits")
            << bmpDeclaring(QSize(INT_MAX, -INT_MAX));
        QTest::newRow("PNG said to be 2147483647 x 2147483647, 16-bit colour and alpha")
            << QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", {});
    }
    void hugeSizesAreCountedInFull() {
        QFETCH(QByteArray, bytes);
        const std::optional<DecodeFootprint> footprint = readDecodeFootprint(bytes);
        for (const int limit : {256, 960, 1240, 4096, 16384}) {
            if (footprint)
                QVERIFY2(decodePeakBytes(*footprint, limit) > decodeBudgetBytes(limit),
                         qPrintable(QString::number(limit)));
            QVERIFY(decodeBoundedImage(bytes, limit).isNull());
        }
    }

    // A view with a budget of its own shows what it was given for: here the QR view's, every PNG of
    // up to 24 megapixels that Qt itself wrote, 16-bit colour and alpha included, at 1240 pixels.
    void withinABudgetOfItsOwn() {
        const QByteArray png = generatedPNG(QSize(6000, 4000), 16, 6);
        const qint64 budget = 24'000'000LL * 8 + 1240LL * 1240 * 4;
        malloc_trim(0);
        const qint64 before = resetPeakResidentKiB();
        QImage image = decodeBoundedImageWithin(png, 1240, budget);
        const qint64 grown = (statusKiB("VmHWM") - before) * 1024;
        qInfo("budget %.1f MiB, peak growth %.1f MiB", double(budget) / (1 << 20), double(grown) / (1 << 20));
        QCOMPARE(image.size(), QSize(1240, 826));
        QVERIFY(grown <= budget + kToleranceBytes);
        QVERIFY(decodeBoundedImageWithin(generatedPNG(QSize(6000, 6000), 16, 6), 1240, budget).isNull());
    }

    // A PNG's text never reaches the reader: the pixels are the same without it, and the compressed
    // text is never inflated, however much of it there is.
    void pngTextIsNeverInflated() {
        const QByteArray png = pngWithCompressedText(100, 7LL << 20);
        const QByteArray kept = withoutPngText(png);
        QVERIFY(kept.size() < 400);
        QVERIFY(!kept.contains("zTXt"));
        QCOMPARE(withoutPngText(kept), kept);
        const qint64 cpuBefore = threadCpuMicroseconds();
        const QImage image = decodeBoundedImage(png, 256);
        const qint64 cpu = threadCpuMicroseconds() - cpuBefore;
        qInfo("decoded in %lld ms of this thread", cpu / 1000);
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY2(cpu < 250'000, qPrintable(QStringLiteral("%1 ms").arg(cpu / 1000)));
    }
};

SKYVANE_TEST_MAIN(TestBoundedDecode)
#include "tst_boundeddecode.moc"
