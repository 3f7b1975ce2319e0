#include "support/TestMain.h"

#if __has_include("picture/BoundedImageDecode.h")
#include "picture/BoundedImageDecode.h"
#else // from before the picture path had a folder of its own
#include "net/BoundedImageDecode.h"
#endif
#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"
#include "support/ResidentMemory.h"

#include <QBuffer>
#include <QColorSpace>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

// The figures of the decoder process are there only since pictures are decoded in one; the same test
// then measures the decode in the client before it.
#if (__has_include("picture/PictureDecoder.h") || __has_include("net/PictureDecoder.h"))
#if __has_include("picture/PictureDecoder.h")
#include "picture/PictureDecoder.h"
#else // from before the picture path had a folder of its own
#include "net/PictureDecoder.h"
#endif
#define SKYVANE_LEGIT_DECODER 1
#elif __has_include("net/DecodeWorker.h") // its name before it was named for the decoder
#include "net/DecodeWorker.h"
#define SKYVANE_LEGIT_DECODER 1
#endif

using namespace skyvane;
using namespace skyvane::test;

namespace {

qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The processor time of the programs this process ran and waited for.
qint64 childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

QImage withColorSpace(QImage image, QColorSpace::NamedColorSpace space) {
    image.setColorSpace(QColorSpace(space));
    return image;
}

// The scan script of libjpeg's own progressive mode for three components, written out: the DC
// scans, the luma's low and high frequencies apart, and the successive approximation passes.
constexpr char kScanScript[] = "0,1,2: 0-0, 0, 1;\n"
                               "0: 1-5, 0, 2;\n"
                               "2: 1-63, 0, 1;\n"
                               "1: 1-63, 0, 1;\n"
                               "0: 6-63, 0, 2;\n"
                               "0: 1-63, 2, 1;\n"
                               "0,1,2: 0-0, 1, 0;\n"
                               "2: 1-63, 1, 0;\n"
                               "1: 1-63, 1, 0;\n"
                               "0: 1-63, 1, 0;\n";

// An animation of two frames: the photo, then the same photo shifted.
QList<QImage> twoFrames(QSize size) {
    const QImage first = photoLike(size, QImage::Format_RGB32);
    return {first, first.mirrored(true, false)};
}

// A picture a member's camera or editor writes, and the size its reader decodes it to.
struct LegitPicture {
    QString name;
    QSize size;
    bool transposed = false; // its EXIF orientation turns it a quarter
    QStringList writers;     // the programs that write it, besides Qt
    std::function<QByteArray()> make;
    bool heavy = false; // made once, and decoded only at the limits that prove it shows
};

// Heavy pictures are made once per process, whichever row asks first.
QByteArray cachedPicture(const QString& key, const std::function<QByteArray()>& make) {
    static QHash<QString, QByteArray> made;
    auto found = made.find(key);
    if (found == made.end())
        found = made.insert(key, make());
    return found.value();
}

constexpr QSize kSmall(1500, 1000);
constexpr QSize kTiny(640, 427);

QList<LegitPicture> legitPictures() {
    QList<LegitPicture> rows;
    const auto add = [&](QString name, QSize size, QStringList writers, std::function<QByteArray()> make) {
        rows.append({std::move(name), size, false, std::move(writers), std::move(make)});
    };
    const auto heavy = [&](QString name, QSize size, QStringList writers, std::function<QByteArray()> make) {
        const QString key = name;
        rows.append({std::move(name), size, false, std::move(writers),
                     [key, make] { return cachedPicture(key, make); }, true});
    };
    const QStringList none;
    const QStringList jpegTools{QStringLiteral("cjpeg")};
    const QStringList jpegtranTools{QStringLiteral("cjpeg"), QStringLiteral("jpegtran")};
    const QStringList webpTools{QStringLiteral("cwebp")};
    const QStringList tiffTools{QStringLiteral("tiffcp")};
    const QStringList magick{QStringLiteral("convert")};

    // The heavy ones: a 45 Mpx camera's progressive 4:4:4 JPEG, a raw converter's 16-bit PNG and LZW
    // TIFF, a phone's photo kept losslessly as WebP.
    heavy(QStringLiteral("JPEG 8256 x 5504, 4:4:4, progressive (cjpeg)"), QSize(8256, 5504), jpegTools, [] {
        return cjpeg(photoLike(QSize(8256, 5504), QImage::Format_RGB32),
                     {QStringLiteral("-sample"), QStringLiteral("1x1"), QStringLiteral("-progressive")});
    });
    heavy(QStringLiteral("PNG 6000 x 4000, 16-bit colour (Qt)"), QSize(6000, 4000), none, [] {
        return qtWritten(photoLike(QSize(6000, 4000), QImage::Format_RGBX64), "png",
                         [](QImageWriter& writer) { writer.setQuality(90); });
    });
    heavy(QStringLiteral("WebP 4032 x 3024, lossless (cwebp)"), QSize(4032, 3024), webpTools, [] {
        return cwebp(photoLike(QSize(4032, 3024), QImage::Format_RGB32),
                     {QStringLiteral("-lossless"), QStringLiteral("-z"), QStringLiteral("0")});
    });
    heavy(QStringLiteral("TIFF 6000 x 4000, LZW (tiffcp)"), QSize(6000, 4000), tiffTools,
          [] { return tiffcp(photoLike(QSize(6000, 4000), QImage::Format_RGB32), QStringLiteral("lzw")); });

    // JPEG from Qt's writer: baseline, progressive and optimised, grey, with a colour profile.
    add(QStringLiteral("JPEG 1500 x 1000, Qt baseline"), kSmall, none,
        [] { return qtWritten(photoLike(kSmall, QImage::Format_RGB32), "jpeg"); });
    add(QStringLiteral("JPEG 1500 x 1000, Qt progressive and optimised"), kSmall, none, [] {
        return qtWritten(photoLike(kSmall, QImage::Format_RGB32), "jpeg", [](QImageWriter& writer) {
            writer.setProgressiveScanWrite(true);
            writer.setOptimizedWrite(true);
        });
    });
    add(QStringLiteral("JPEG 1500 x 1000, Qt grey"), kSmall, none,
        [] { return qtWritten(photoLike(kSmall, QImage::Format_Grayscale8), "jpeg"); });
    add(QStringLiteral("JPEG 1500 x 1000, Qt, sRGB profile"), kSmall, none, [] {
        return qtWritten(withColorSpace(photoLike(kSmall, QImage::Format_RGB32), QColorSpace::SRgb), "jpeg");
    });
    add(QStringLiteral("JPEG 1500 x 1000, Qt progressive, Display P3 profile"), kSmall, none, [] {
        return qtWritten(withColorSpace(photoLike(kSmall, QImage::Format_RGB32), QColorSpace::DisplayP3),
                         "jpeg", [](QImageWriter& writer) { writer.setProgressiveScanWrite(true); });
    });

    // JPEG from cjpeg: every sampling, each baseline, progressive and arithmetic-coded.
    const QList<QPair<QString, QStringList>> samplings{
        {QStringLiteral("4:4:4"), {QStringLiteral("-sample"), QStringLiteral("1x1")}},
        {QStringLiteral("4:2:2"), {QStringLiteral("-sample"), QStringLiteral("2x1")}},
        {QStringLiteral("4:2:0"), {QStringLiteral("-sample"), QStringLiteral("2x2")}},
        {QStringLiteral("4:4:0"), {QStringLiteral("-sample"), QStringLiteral("1x2")}},
        {QStringLiteral("grey"), {QStringLiteral("-grayscale")}}};
    const QList<QPair<QString, QStringList>> codings{
        {QStringLiteral("baseline optimised"), {QStringLiteral("-optimize")}},
        {QStringLiteral("progressive"), {QStringLiteral("-progressive")}},
        {QStringLiteral("arithmetic"), {QStringLiteral("-arithmetic")}},
        {QStringLiteral("progressive arithmetic"),
         {QStringLiteral("-progressive"), QStringLiteral("-arithmetic")}}};
    for (const auto& [samplingName, sampling] : samplings) {
        for (const auto& [codingName, coding] : codings) {
            const QStringList options = sampling + coding;
            add(QStringLiteral("JPEG 1500 x 1000, %1, %2 (cjpeg)").arg(samplingName, codingName), kSmall,
                jpegTools, [options] { return cjpeg(photoLike(kSmall, QImage::Format_RGB32), options); });
        }
    }
    add(QStringLiteral("JPEG 1500 x 1000, CMYK (ImageMagick)"), kSmall, magick, [] {
        return magickWritten({photoLike(kSmall, QImage::Format_RGB32)},
                             {QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                              QStringLiteral("-quality"), QStringLiteral("90")},
                             QStringLiteral("out.jpg"));
    });

    // JPEG rewritten by jpegtran: made progressive, by a scan script, arithmetic-coded, given a profile.
    const auto baseline444 = [] {
        return cjpeg(photoLike(kSmall, QImage::Format_RGB32),
                     {QStringLiteral("-sample"), QStringLiteral("1x1")});
    };
    add(QStringLiteral("JPEG 1500 x 1000, 4:4:4, made progressive (jpegtran)"), kSmall, jpegtranTools,
        [baseline444] { return jpegtran(baseline444(), {QStringLiteral("-progressive")}); });
    add(QStringLiteral("JPEG 1500 x 1000, 4:4:4, scan script (jpegtran)"), kSmall, jpegtranTools,
        [baseline444] {
            return jpegtran(baseline444(), {QStringLiteral("-scans"), QStringLiteral("scans.txt")},
                            {{QStringLiteral("scans.txt"), QByteArray(kScanScript)}});
        });
    add(QStringLiteral("JPEG 1500 x 1000, 4:4:4, made arithmetic (jpegtran)"), kSmall, jpegtranTools,
        [baseline444] { return jpegtran(baseline444(), {QStringLiteral("-arithmetic")}); });
    add(QStringLiteral("JPEG 1500 x 1000, 4:2:0, Display P3 profile (jpegtran)"), kSmall, jpegtranTools, [] {
        return jpegtran(cjpeg(photoLike(kSmall, QImage::Format_RGB32), {}),
                        {QStringLiteral("-icc"), QStringLiteral("p3.icc")},
                        {{QStringLiteral("p3.icc"), QColorSpace(QColorSpace::DisplayP3).iccProfile()}});
    });

    // EXIF orientation 1 to 8, on a one-pass and on a progressive JPEG.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool progressive : {false, true}) {
            LegitPicture row{QStringLiteral("JPEG 640 x 427, %1orientation %2")
                                 .arg(progressive ? QStringLiteral("progressive, ") : QString())
                                 .arg(orientation),
                             kTiny, orientation >= 5, none, [orientation, progressive] {
                                 return jpegWithOrientation(
                                     qtWritten(photoLike(kTiny, QImage::Format_RGB32), "jpeg",
                                               [progressive](QImageWriter& writer) {
                                                   writer.setProgressiveScanWrite(progressive);
                                               }),
                                     quint16(orientation));
                             }};
            rows.append(row);
        }
    }

    // JPEG made field by field: one pass, a scan per component, or progressive; 1, 3 or 4
    // components; the first sampled once or 2 x 2.
    const QList<QPair<JPEGScans, QString>> scans{
        {JPEGScans::Interleaved, QStringLiteral("one pass")},
        {JPEGScans::PerComponent, QStringLiteral("a scan per component")},
        {JPEGScans::Progressive, QStringLiteral("progressive")}};
    for (const auto& [scan, scanName] : scans) {
        for (const int components : {1, 3, 4}) {
            for (const QSize sampling : {QSize(1, 1), QSize(2, 2)}) {
                if (components == 1 && sampling != QSize(1, 1))
                    continue;
                const JPEGScans kind = scan;
                add(QStringLiteral("JPEG 1400 x 1400, %1, %2 components, sampled %3 x %4 (generated)")
                        .arg(scanName)
                        .arg(components)
                        .arg(sampling.width())
                        .arg(sampling.height()),
                    QSize(1400, 1400), none,
                    [=] { return generatedJPEG(QSize(1400, 1400), components, sampling, kind); });
            }
        }
    }
    add(QStringLiteral("JPEG 2000 x 1500, progressive (generated)"), QSize(2000, 1500), none,
        [] { return generatedJPEG(QSize(2000, 1500), 3, QSize(2, 2), JPEGScans::Progressive); });
    add(QStringLiteral("JPEG 2800 x 2800, progressive, 100 scans (generated)"), QSize(2800, 2800), none,
        [] { return progressiveJPEGWithScans(QSize(2800, 2800), 99); });
    add(QStringLiteral("JPEG 4096 x 4096, progressive, 4 components (generated)"), QSize(4096, 4096), none,
        [] { return generatedJPEG(QSize(4096, 4096), 4, QSize(1, 1), JPEGScans::Progressive); });

    // PNG from Qt's writer: 8 and 16 bits, grey, alpha, a palette, colour profiles.
    const QList<QPair<QString, QImage::Format>> pngFormats{
        {QStringLiteral("8-bit colour"), QImage::Format_RGB32},
        {QStringLiteral("8-bit colour and alpha"), QImage::Format_ARGB32},
        {QStringLiteral("8-bit grey"), QImage::Format_Grayscale8},
        {QStringLiteral("16-bit grey"), QImage::Format_Grayscale16},
        {QStringLiteral("16-bit colour"), QImage::Format_RGBX64},
        {QStringLiteral("16-bit colour and alpha"), QImage::Format_RGBA64}};
    // Deflating 16-bit grain at Qt's default level is slow: those are smaller.
    for (const auto& [   // Deflating 16-bit grain at Qt's default level is slow: those are smaller.
             formatName, // Deflating 16-bit grain at Qt's default level is slow: those are smaller.
             format] : pngFormats) {
        const QImage::Format pixels = format;
        const QSize size = formatName.startsWith(QLatin1String("16")) ? kTiny : kSmall;
        add(QStringLiteral("PNG %1 x %2, %3 (Qt)").arg(size.width()).arg(size.height()).arg(formatName), size,
            none, [pixels, size] { return qtWritten(photoLike(size, pixels), "png"); });
    }
    add(QStringLiteral("PNG 1500 x 1000, palette (Qt)"), kSmall, none, [] {
        return qtWritten(photoLike(kSmall, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8),
                         "png");
    });
    add(QStringLiteral("PNG 640 x 427, 16-bit colour, Display P3 profile (Qt)"), kTiny, none, [] {
        return qtWritten(withColorSpace(photoLike(kTiny, QImage::Format_RGBX64), QColorSpace::DisplayP3),
                         "png");
    });
    add(QStringLiteral("PNG 1500 x 1000, 8-bit colour, sRGB profile (Qt)"), kSmall, none, [] {
        return qtWritten(withColorSpace(photoLike(kSmall, QImage::Format_RGB32), QColorSpace::SRgb), "png");
    });
    add(QStringLiteral("PNG 640 x 427, 16-bit colour and alpha, interlaced (ImageMagick)"), kTiny, magick,
        [] {
            return magickWritten({photoLike(kTiny, QImage::Format_RGBA64)},
                                 {QStringLiteral("-interlace"), QStringLiteral("PNG")},
                                 QStringLiteral("PNG64:out.png"));
        });
    add(QStringLiteral("PNG 640 x 427, 16-bit grey and alpha (ImageMagick)"), kTiny, magick, [] {
        return magickWritten({photoLike(kTiny, QImage::Format_RGBA64)},
                             {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-depth"),
                              QStringLiteral("16")},
                             QStringLiteral("out.png"));
    });

    // PNG made field by field: every bit depth of every colour type, interlaced or not.
    const QList<QPair<int, QList<int>>> depths{
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& [colourType, bitDepths] : depths) {
        for (const int bitDepth : bitDepths) {
            for (const bool interlaced : {false, true}) {
                const int type = colourType;
                add(QStringLiteral("PNG 1200 x 800, colour type %1, %2 bits%3 (generated)")
                        .arg(colourType)
                        .arg(bitDepth)
                        .arg(interlaced ? QStringLiteral(", interlaced") : QString()),
                    QSize(1200, 800), none,
                    [=] { return generatedPNG(QSize(1200, 800), bitDepth, type, interlaced); });
            }
        }
    }
    add(QStringLiteral("PNG 4096 x 2048, 16-bit colour and alpha (generated)"), QSize(4096, 2048), none,
        [] { return generatedPNG(QSize(4096, 2048), 16, 6); });
    add(QStringLiteral("PNG 3840 x 2160, 8-bit palette (generated)"), QSize(3840, 2160), none,
        [] { return generatedPNG(QSize(3840, 2160), 8, 3); });

    // WebP: Qt's and cwebp's, lossy and lossless, with alpha, animated.
    add(QStringLiteral("WebP 1500 x 1000, lossy (Qt)"), kSmall, none, [] {
        return qtWritten(photoLike(kSmall, QImage::Format_RGB32), "webp",
                         [](QImageWriter& writer) { writer.setQuality(80); });
    });
    add(QStringLiteral("WebP 640 x 427, lossless (Qt)"), kTiny, none, [] {
        return qtWritten(photoLike(kTiny, QImage::Format_RGB32), "webp",
                         [](QImageWriter& writer) { writer.setQuality(100); });
    });
    add(QStringLiteral("WebP 1500 x 1000, lossy with alpha (cwebp)"), kSmall, webpTools, [] {
        return cwebp(photoLike(kSmall, QImage::Format_ARGB32), {QStringLiteral("-q"), QStringLiteral("85")});
    });
    add(QStringLiteral("WebP 640 x 427, lossless with alpha (cwebp)"), kTiny, webpTools,
        [] { return cwebp(photoLike(kTiny, QImage::Format_ARGB32), {QStringLiteral("-lossless")}); });
    add(QStringLiteral("WebP 640 x 427, animated, lossy (img2webp)"), kTiny, {QStringLiteral("img2webp")},
        [] {
            const QList<QImage> frames = twoFrames(kTiny);
            return toolWritten(QStringLiteral("img2webp"),
                               {QStringLiteral("-loop"), QStringLiteral("0"), QStringLiteral("-lossy"),
                                QStringLiteral("-d"), QStringLiteral("100"), QStringLiteral("a.png"),
                                QStringLiteral("b.png"), QStringLiteral("-o"), QStringLiteral("out.webp")},
                               {{QStringLiteral("a.png"), plainPNG(frames.at(0))},
                                {QStringLiteral("b.png"), plainPNG(frames.at(1))}},
                               QStringLiteral("out.webp"));
        });
    add(QStringLiteral("WebP 1600 x 1200, lossy (generated)"), QSize(1600, 1200), none,
        [] { return generatedWebP(QSize(1600, 1200), false); });
    add(QStringLiteral("WebP 1600 x 1200, lossless (generated)"), QSize(1600, 1200), none,
        [] { return generatedWebP(QSize(1600, 1200), true); });
    add(QStringLiteral("WebP 1500 x 1500, lossy, alpha of reduced levels (generated)"), QSize(1500, 1500),
        none, [] { return translucentWebP(QSize(1500, 1500), true); });
    add(QStringLiteral("WebP 1500 x 1500, lossy, alpha decoded along its rows (generated)"),
        QSize(1500, 1500), none, [] { return translucentWebP(QSize(1500, 1500), false); });
    add(QStringLiteral("WebP, animation on 1200 x 1200, frame 64 x 64 at 1100, 1100 (generated)"),
        QSize(1200, 1200), none,
        [] { return animatedWebP(QSize(1200, 1200), QRect(1100, 1100, 64, 64), true); });

    // GIF: ImageMagick's animation, and screens and frames made field by field.
    add(QStringLiteral("GIF 640 x 427, animated (ImageMagick)"), kTiny, magick, [] {
        return magickWritten(
            twoFrames(kTiny),
            {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-loop"), QStringLiteral("0")},
            QStringLiteral("out.gif"));
    });
    add(QStringLiteral("GIF, screen 4096 x 4096, frame 1 x 1 (generated)"), QSize(4096, 4096), none,
        [] { return generatedGIF(QSize(4096, 4096), {QRect(0, 0, 1, 1)}); });
    add(QStringLiteral("GIF 1500 x 1000, one whole frame (generated)"), kSmall, none,
        [] { return generatedGIF(kSmall, {QRect(QPoint(), kSmall)}); });
    add(QStringLiteral("GIF 1000 x 1000, frames that restore what was under them (generated)"),
        QSize(1000, 1000), none, [] {
            return generatedGIF(QSize(1000, 1000), {QRect(0, 0, 1000, 1000), QRect(100, 100, 500, 500)},
                                true);
        });

    // TIFF: Qt's, tiffcp's LZW and deflate (with the horizontal predictor), and made field by field.
    add(QStringLiteral("TIFF 1500 x 1000, Qt LZW"), kSmall, none, [] {
        return qtWritten(photoLike(kSmall, QImage::Format_RGB32), "tiff",
                         [](QImageWriter& writer) { writer.setCompression(1); });
    });
    add(QStringLiteral("TIFF 1500 x 1000, Qt 16-bit colour and alpha"), kSmall, none,
        [] { return qtWritten(photoLike(kSmall, QImage::Format_RGBA64), "tiff"); });
    for (const QString& compression :
         {QStringLiteral("lzw"), QStringLiteral("lzw:2"), QStringLiteral("zip"), QStringLiteral("zip:2")}) {
        add(QStringLiteral("TIFF 1500 x 1000, %1 (tiffcp)").arg(compression), kSmall, tiffTools,
            [compression] { return tiffcp(photoLike(kSmall, QImage::Format_RGB32), compression); });
    }
    add(QStringLiteral("TIFF 3000 x 2000, grey, strips of 16 rows (generated)"), QSize(3000, 2000), none,
        [] { return generatedTIFF(QSize(3000, 2000), 1, 8, 16); });
    add(QStringLiteral("TIFF 3000 x 2000, colour, one strip (generated)"), QSize(3000, 2000), none,
        [] { return generatedTIFF(QSize(3000, 2000), 3, 8, 2000); });
    add(QStringLiteral("TIFF 3000 x 2000, colour, tiles of 256 x 256 (generated)"), QSize(3000, 2000), none,
        [] { return generatedTIFF(QSize(3000, 2000), 3, 8, 0, QSize(256, 256)); });
    add(QStringLiteral("TIFF 2000 x 1500, 16-bit colour, strips of 64 rows (generated)"), QSize(2000, 1500),
        none, [] { return generatedTIFF(QSize(2000, 1500), 3, 16, 64); });
    add(QStringLiteral("TIFF 2000 x 1000, 16-bit grey, big-endian (generated)"), QSize(2000, 1000), none,
        [] { return generatedTIFF(QSize(2000, 1000), 1, 16, 100, {}, true); });
    add(QStringLiteral("TIFF 4096 x 2048, colour, one strip (generated)"), QSize(4096, 2048), none,
        [] { return generatedTIFF(QSize(4096, 2048), 3, 8, 2048); });
    add(QStringLiteral("TIFF 2000 x 1500, size in signed longs, restated as 16 x 16 (generated)"),
        QSize(2000, 1500), none,
        [] { return generatedTIFF(QSize(2000, 1500), 3, 8, 16, {}, true, true, QSize(16, 16)); });

    // BMP: Qt's, and rows top down or bottom up, bits a pixel, the core header.
    add(QStringLiteral("BMP 1500 x 1000, Qt"), kSmall, none,
        [] { return qtWritten(photoLike(kSmall, QImage::Format_RGB32), "bmp"); });
    add(QStringLiteral("BMP 1500 x 1000, 24 bits, top down (generated)"), kSmall, none,
        [] { return generatedBMP(kSmall, 24, true); });
    add(QStringLiteral("BMP 1500 x 1000, 24 bits, bottom up (generated)"), kSmall, none,
        [] { return generatedBMP(kSmall, 24, false); });
    add(QStringLiteral("BMP 1500 x 1000, 8 bits, top down (generated)"), kSmall, none,
        [] { return generatedBMP(kSmall, 8, true); });
    add(QStringLiteral("BMP 4096 x 2048, 1 bit (generated)"), QSize(4096, 2048), none,
        [] { return generatedBMP(QSize(4096, 2048), 1, false); });
    add(QStringLiteral("BMP 1000 x 1000, 32 bits (generated)"), QSize(1000, 1000), none,
        [] { return generatedBMP(QSize(1000, 1000), 32, true); });
    add(QStringLiteral("BMP 800 x 600, 24 bits, core header (generated)"), QSize(800, 600), none,
        [] { return generatedBMP(QSize(800, 600), 24, false, true); });
    return rows;
}

const QList<LegitPicture>& pictures() {
    static const QList<LegitPicture> rows = legitPictures();
    return rows;
}

// The size a picture shows at when its longest side is brought down to `limit` (0: as it is) and it
// is turned upright.
QSize shownSize(const LegitPicture& picture, int limit, bool roundToNearest) {
    QSize size = picture.size;
    const int longest = std::max(size.width(), size.height());
    if (limit > 0 && longest > limit) {
        if (roundToNearest) {
            const double scale = double(limit) / longest;
            size =
                QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
        } else {
            size = size.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        }
    }
    return picture.transposed ? size.transposed() : size;
}

// A picked picture as the client decodes it; before the decoder process, a reader in the client.
QImage pickedImage(const QByteArray& bytes, int limit) {
#ifdef SKYVANE_LEGIT_DECODER
    return decodePickedPicture(bytes, limit).image;
#else
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (limit > 0 && std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
#endif
}

// The slowest decode per pixel of the heavy pictures, in the decoder: its processor time over the
// picture's megapixels.
struct Slowest {
    double msPerMegapixel = 0;
    QString what;
};
Slowest& slowest() {
    static Slowest found;
    return found;
}

} // namespace

// Every picture a member's camera, phone or editor writes shows, at every size the client asks for:
// 256 and 960 (thumbnails, avatars, covers), 1240 (the QR view), 4096 (the photo window, fitted) and
// 16384 (actual pixels) for the server's pictures, and 6000 (the upload's import) and as it is (the
// QR intake) for a picked one. The pictures are written now, by Qt's writers and by the programs a
// photographer's tools are built on, and made field by field for every size field of every format.
class TestLegitPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Every buffer of more than a few rows gets pages of its own, given back when freed, so that
        // the client's growth is that of the decode it measures.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    }

    void cleanupTestCase() {
        const double rule = double(
#ifdef SKYVANE_LEGIT_DECODER
            decodeCpuMilliseconds(1'000'000) - decodeCpuMilliseconds(0)
#else
            0
#endif
        );
        qInfo("slowest decode of a heavy picture: %.1f ms/Mpx (%s); x4: %.1f ms/Mpx; the rule gives %.1f "
              "ms/Mpx "
              "beside its base",
              slowest().msPerMegapixel, qPrintable(slowest().what), slowest().msPerMegapixel * 4, rule);
    }

    void showsAtEveryLimit_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < pictures().size(); ++i)
            QTest::newRow(qPrintable(pictures().at(i).name)) << i;
    }
    void showsAtEveryLimit() {
        QFETCH(int, index);
        const LegitPicture& picture = pictures().at(index);
        for (const QString& writer : picture.writers) {
            if (QStandardPaths::findExecutable(writer).isEmpty())
                QSKIP(qPrintable(writer + QStringLiteral(" is not installed")));
        }
        const qint64 makeBefore = threadCpuMs() + childrenCpuMs();
        const QByteArray bytes = picture.make();
        const qint64 makeMs = threadCpuMs() + childrenCpuMs() - makeBefore;
        QVERIFY2(!bytes.isEmpty(), "the writer made no picture");

        // A limit at or past the picture's longest side asks for the very decode a smaller one
        // already did (the same size, memory and time): it is named, not repeated. So is the
        // import's 6000 for a picture the QR intake takes as it is.
        const int longest = std::max(picture.size.width(), picture.size.height());
        struct Ask {
            int limit;
            bool picked;
        };
        QList<Ask> asks;
        QStringList same;
        const QList<int> serverLimits =
            picture.heavy ? QList<int>{256, 4096, 16384} : QList<int>{256, 960, 1240, 4096, 16384};
        int whole = 0;
        for (const int limit : serverLimits) {
            if (whole > 0) {
                same.append(QStringLiteral("%1 = %2").arg(limit).arg(whole));
                continue;
            }
            asks.append({limit, false});
            if (limit >= longest)
                whole = limit;
        }
        if (longest <= 6000) {
            asks.append({0, true});
            same.append(QStringLiteral("picked 6000 = picked 0"));
        } else {
            asks.append({6000, true});
        }

        QStringList outcomes;
        QStringList wrong;
        const double megapixels = double(picture.size.width()) * picture.size.height() / 1e6;
        for (const Ask& ask : asks) {
            malloc_trim(0);
            const qint64 residentBefore = resetPeakResidentKiB();
            const qint64 cpuBefore = threadCpuMs();
            QImage image = ask.picked ? pickedImage(bytes, ask.limit) : decodeBoundedImage(bytes, ask.limit);
            const qint64 cpu = threadCpuMs() - cpuBefore;
            const double grown = double(statusKiB("VmHWM") - residentBefore) / 1024;
            const QSize shown = image.size();
            image = QImage();
            const QString where =
                ask.picked ? QStringLiteral("picked %1").arg(ask.limit) : QString::number(ask.limit);
            QString outcome =
                QStringLiteral("%1: %2 (client +%3 MiB %4 ms")
                    .arg(where, shown.isEmpty()
                                    ? QStringLiteral("refused")
                                    : QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height()))
                    .arg(grown, 0, 'f', 1)
                    .arg(cpu);
#ifdef SKYVANE_LEGIT_DECODER
            const DecodeReport report = lastDecodeReport();
            outcome += QStringLiteral(", decoder %1 MiB %2 ms%3")
                           .arg(double(report.peakResidentKiB) / 1024, 0, 'f', 1)
                           .arg(report.cpuMilliseconds)
                           .arg(report.ended ? QStringLiteral(" ended") : QString());
            if (picture.heavy && !ask.picked && (ask.limit == 256 || ask.limit >= longest)) {
                const double perMegapixel = double(report.cpuMilliseconds) / megapixels;
                if (perMegapixel > slowest().msPerMegapixel)
                    slowest() = {perMegapixel, QStringLiteral("%1 at %2").arg(picture.name).arg(ask.limit)};
            }
#endif
            outcomes.append(outcome + QLatin1Char(')'));
            const QSize expected = shownSize(picture, ask.limit, ask.picked);
            if (shown != expected)
                wrong.append(QStringLiteral("%1: %2x%3, not %4x%5")
                                 .arg(where)
                                 .arg(shown.width())
                                 .arg(shown.height())
                                 .arg(expected.width())
                                 .arg(expected.height()));
        }
        qInfo("%s, %.1f Mpx, %lld KiB, made in %lld ms: %s%s", qPrintable(picture.name), megapixels,
              qint64(bytes.size() / 1024), makeMs, qPrintable(outcomes.join(QStringLiteral("; "))),
              qPrintable(same.isEmpty() ? QString()
                                        : QStringLiteral(" (%1)").arg(same.join(QStringLiteral(", ")))));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

SKYVANE_TEST_MAIN(TestLegitPictures)
#include "tst_legitpictures.moc"
