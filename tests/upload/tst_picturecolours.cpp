#include "support/TestMain.h"

#include "model/UploadFormData.h"
#include "picture/BoundedImageDecode.h"
#include "support/IccProfiles.h"
#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"
#include "upload/ImageFilePicker.h"
#include "upload/MacImageProcessor.h"

#include <QColorSpace>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdlib>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The two colours of every picture, as stored: a green and a red that Adobe RGB and Display P3
// place well outside where sRGB puts the same values.
constexpr QRgb kLeftStored = qRgb(40, 170, 90);
constexpr QRgb kRightStored = qRgb(200, 60, 50);
constexpr QSize kSize(600, 400);
// How far a value may be from what a viewer that honours the profile shows.
constexpr int kLevels = 4;
// The grey levels of the shadows' picture, each a band this wide, so that the JPEGs' blocks are flat.
constexpr int kShadowLevels = 16;
constexpr int kShadowBand = 32;

QImage twoColours(const QColorSpace& space = {}) {
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(kLeftStored);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + image.width() / 2, line + image.width(), kRightStored);
    }
    // Qt's writers write the profile of the image's colour space.
    image.setColorSpace(space);
    return image;
}

// The PNG's chunks with `chunks` put right after its header chunk.
QByteArray pngWithChunks(const QByteArray& png, const QByteArray& chunks) {
    constexpr int kAfterHeader = 8 + 12 + 13;
    return png.left(kAfterHeader) + chunks + png.mid(kAfterHeader);
}

QByteArray bigEndian32(quint32 value) {
    const quint32 stored = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&stored), 4);
}

// Adobe RGB said as a PNG says it without a profile: its gamma (2.2) and its primaries.
QByteArray adobeGammaAndChromaticities() {
    QByteArray chromaticities;
    for (const quint32 value : {31270u, 32900u, 64000u, 33000u, 21000u, 71000u, 15000u, 6000u})
        chromaticities += bigEndian32(value);
    return pngChunk("gAMA", bigEndian32(45455)) + pngChunk("cHRM", chromaticities);
}

// A PNG's iCCP chunk of `profile`.
QByteArray iccpChunk(const QByteArray& profile) {
    return pngChunk("iCCP", QByteArray("icc", 4) + '\0' + qCompress(profile).mid(4));
}

// Bytes no reader takes for a profile: a header that claims more than there is.
QByteArray unreadableProfile() {
    return QByteArray(128, '\x7F') + "not a colour profile";
}

// A picture, whether the decoder may read its profile, and the picture whose colours a viewer that
// honours profiles shows for it, when another (empty: its own). A viewer leaves a profile unused
// that does not fit the picture's values, and reads a plain matrix and curves as such whatever
// device class its header names.
struct ColourPicture {
    QString name;
    QByteArray bytes;
    bool readable = true;
    QByteArray viewedAs;
};

QList<ColourPicture> colourPictures() {
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    const QColorSpace p3(QColorSpace::DisplayP3);
    const QColorSpace grey = QColorSpace::fromIccProfile(greyProfile(2.2));
    const QByteArray untaggedJpeg = encodedImage(twoColours(), "jpeg");
    const QByteArray untaggedPng = encodedImage(twoColours(), "png");
    const QByteArray untaggedCmyk = libjpegCmykWritten(twoColours());
    // A compact camera's matrix profile, marked input, output or colour space, and the same marked
    // display, which Qt reads.
    const QByteArray display = adobeLikeProfile("mntr");
    const QColorSpace camera = QColorSpace::fromIccProfile(display);
    const auto classed = [&](QByteArray picture, const char* deviceClass) {
        return picture.replace(display, adobeLikeProfile(deviceClass));
    };
    return {
        {QStringLiteral("JPEG, Adobe RGB"), encodedImage(twoColours(adobe), "jpeg")},
        {QStringLiteral("JPEG, Display P3"), encodedImage(twoColours(p3), "jpeg")},
        {QStringLiteral("PNG, iCCP of Adobe RGB"), encodedImage(twoColours(adobe), "png")},
        {QStringLiteral("PNG, gAMA and cHRM of Adobe RGB"),
         pngWithChunks(untaggedPng, adobeGammaAndChromaticities())},
        {QStringLiteral("WebP, Display P3"), encodedImage(twoColours(p3), "webp")},
        {QStringLiteral("TIFF, Adobe RGB"), encodedImage(twoColours(adobe), "tiff")},
        {QStringLiteral("JPEG, sRGB"), encodedImage(twoColours(QColorSpace(QColorSpace::SRgb)), "jpeg")},
        {QStringLiteral("JPEG, untagged"), untaggedJpeg},
        {QStringLiteral("PNG, untagged"), untaggedPng},
        {QStringLiteral("JPEG, a profile that cannot be read"),
         jpegWithProfileSegment(untaggedJpeg, unreadableProfile(), 1, 1), false},
        {QStringLiteral("JPEG, a profile's segment 1 of 2 alone"),
         jpegWithProfileSegment(untaggedJpeg, adobe.iccProfile().left(adobe.iccProfile().size() / 2), 1, 2),
         false},
        {QStringLiteral("PNG, an iCCP that cannot be read"),
         pngWithChunks(untaggedPng, pngChunk("iCCP", QByteArray("broken", 7) + '\0' +
                                                         qCompress(unreadableProfile()).mid(4))),
         false},
        {QStringLiteral("PNG, an sRGB chunk before an iCCP of sRGB"),
         pngWithChunks(untaggedPng, pngChunk("sRGB", QByteArray(1, '\0')) +
                                        iccpChunk(QColorSpace(QColorSpace::SRgb).iccProfile()))},
        {QStringLiteral("JPEG, colour with a grey profile"), encodedImage(twoColours(grey), "jpeg"), false,
         untaggedJpeg},
        {QStringLiteral("TIFF, colour with a grey profile"), encodedImage(twoColours(grey), "tiff"), false,
         encodedImage(twoColours(), "tiff")},
        {QStringLiteral("WebP, colour with a grey profile"), encodedImage(twoColours(grey), "webp"), false,
         encodedImage(twoColours(), "webp")},
        {QStringLiteral("JPEG, CMYK with an RGB profile"),
         jpegWithProfileSegment(untaggedCmyk, adobe.iccProfile(), 1, 1), false, untaggedCmyk},
        {QStringLiteral("TIFF, CMYK with an RGB profile"), cmykTIFF(twoColours(), adobe.iccProfile()), false,
         cmykTIFF(twoColours())},
        {QStringLiteral("JPEG, a camera's matrix profile marked input"),
         jpegWithProfileSegment(untaggedJpeg, adobeLikeProfile("scnr"), 1, 1), true,
         jpegWithProfileSegment(untaggedJpeg, display, 1, 1)},
        {QStringLiteral("PNG, a matrix profile marked output"),
         pngWithChunks(untaggedPng, iccpChunk(adobeLikeProfile("prtr"))), true,
         pngWithChunks(untaggedPng, iccpChunk(display))},
        {QStringLiteral("TIFF, a matrix profile marked colour space"),
         classed(encodedImage(twoColours(camera), "tiff"), "spac"), true,
         encodedImage(twoColours(camera), "tiff")},
        {QStringLiteral("WebP, a camera's matrix profile marked input"),
         classed(encodedImage(twoColours(camera), "webp"), "scnr"), true,
         encodedImage(twoColours(camera), "webp")},
    };
}

// The values a viewer that honours the picture's profile shows at the stored colours' places:
// Qt's own reader and conversion, in the test.
QPair<QRgb, QRgb> viewerValues(const QByteArray& bytes) {
    QImage image = QImage::fromData(bytes);
    if (image.colorSpace().isValid())
        image.convertToColorSpace(QColorSpace::SRgb);
    return {image.pixel(kSize.width() / 4, kSize.height() * 3 / 10),
            image.pixel(kSize.width() * 3 / 4, kSize.height() * 3 / 10)};
}

// The values at the same places of what a path gives, `image` being the photo at the top of it
// (the part above a caption band, or a square cut from its middle).
QPair<QRgb, QRgb> valuesOf(const QImage& image, bool square) {
    const int photoHeight = square ? image.width() : image.width() * kSize.height() / kSize.width();
    return {image.pixel(image.width() / 4, photoHeight * 3 / 10),
            image.pixel(image.width() * 3 / 4, photoHeight * 3 / 10)};
}

bool near(QRgb got, QRgb expected) {
    return std::abs(qRed(got) - qRed(expected)) <= kLevels &&
           std::abs(qGreen(got) - qGreen(expected)) <= kLevels &&
           std::abs(qBlue(got) - qBlue(expected)) <= kLevels;
}

QString said(QRgb value) {
    return QStringLiteral("(%1,%2,%3)").arg(qRed(value)).arg(qGreen(value)).arg(qBlue(value));
}

// The decode log's lines that say a profile could not be read, from whichever thread.
class ProfileLog {
public:
    ProfileLog() {
        QMutexLocker locked(&mutex());
        lines() = 0;
        previous() = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (context.category && QByteArrayView(context.category) == "skyvane.decode" &&
                    text.contains(QStringLiteral("colour profile"))) {
                    QMutexLocker locked(&mutex());
                    ++lines();
                }
                previous()(type, context, text);
            });
    }
    ~ProfileLog() { qInstallMessageHandler(previous()); }
    int count() const {
        QMutexLocker locked(&mutex());
        return lines();
    }

private:
    static QMutex& mutex() {
        static QMutex held;
        return held;
    }
    static int& lines() {
        static int counted = 0;
        return counted;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

// What each path a picture takes gives of it: the upload's import and its watermarked JPEG, an
// avatar as the picker sends it, a gallery thumbnail. The JPEGs are encoded again by the client.
struct Path {
    const char* name;
    QImage image;
    // A square cut from the middle of the picture, not the whole photo above a caption band.
    bool square;
    bool encoded;
};

QList<Path> pathsOf(const QByteArray& bytes) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picked"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    const QImage imported = MacImageProcessor::decode(bytes, QStringLiteral("picked")).image;
    UploadFormData form;
    form.watermarkPosition = WatermarkPosition::BottomRight;
    form.watermarkSize = 40;
    QImage mask(40, 10, QImage::Format_ARGB32_Premultiplied);
    mask.fill(qRgba(0, 0, 0, 255));
    const QByteArray watermarked = MacImageProcessor::compressJPEG(
        MacImageProcessor::renderWatermark(imported, form, QStringLiteral("owner"), mask));
    const QByteArray avatar = preparePickedImage(path, true);
    return {
        {"import", imported, false, false},
        {"watermarked JPEG", QImage::fromData(watermarked, "jpeg"), false, true},
        {"avatar as sent", QImage::fromData(avatar, "jpeg"), true, true},
        {"thumbnail", decodeBoundedImage(bytes, 256), false, false},
    };
}

} // namespace

// What a member sees and sends of a picture tagged with a colour profile: its colours as a viewer
// that honours the profile shows them, in sRGB, on every path a picture takes (the upload's import
// and its watermarked JPEG, an avatar as the picker sends it, a gallery thumbnail), and every JPEG
// encoded again untagged, so that no viewer applies a profile twice. A profile that cannot be read
// leaves the values as stored, and the decode log says so.
class TestPictureColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPathShowsTheProfilesColours_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < colourPictures().size(); ++i)
            QTest::newRow(qPrintable(colourPictures().at(i).name)) << i;
    }
    void everyPathShowsTheProfilesColours() {
        QFETCH(int, index);
        const ColourPicture picture = colourPictures().at(index);
        const auto [left, right] =
            viewerValues(picture.viewedAs.isEmpty() ? picture.bytes : picture.viewedAs);
        if (picture.name == QStringLiteral("JPEG, Adobe RGB"))
            QVERIFY2(near(left, qRgb(0, 172, 84)), qPrintable(said(left)));
        // The camera's profile moves the colours: shown as stored, they would be wrong.
        if (picture.readable && !picture.viewedAs.isEmpty())
            QVERIFY2(!near(left, kLeftStored), qPrintable(said(left)));
        const ProfileLog log;
        const QList<Path> paths = pathsOf(picture.bytes);
        QVERIFY(!paths.isEmpty());
        QStringList wrong;
        for (const Path& path : paths) {
            QVERIFY2(!path.image.isNull(), path.name);
            const auto [gotLeft, gotRight] = valuesOf(path.image, path.square);
            qInfo("%s | %s | %s %s | viewer %s %s", qPrintable(picture.name), path.name,
                  qPrintable(said(gotLeft)), qPrintable(said(gotRight)), qPrintable(said(left)),
                  qPrintable(said(right)));
            if (!near(gotLeft, left) || !near(gotRight, right))
                wrong.append(QStringLiteral("%1: %2 %3, a viewer shows %4 %5")
                                 .arg(QLatin1String(path.name), said(gotLeft), said(gotRight), said(left),
                                      said(right)));
            // sRGB untagged: a profile written now would be applied on top of values already turned.
            if (path.encoded && path.image.colorSpace().isValid())
                wrong.append(QStringLiteral("%1 is tagged %2")
                                 .arg(QLatin1String(path.name), path.image.colorSpace().description()));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // Each of the three decodes of an unreadable profile says so; no other does.
        QCOMPARE(log.count(), picture.readable ? 0 : 3);
    }

    // A grey picture of the deepest levels (0 to 15) under its curve, on every path: each level as a
    // viewer shows it, the exact curve turned into sRGB, to a level; none darker than the one below
    // it. (Exactly, under gamma 2.2 levels 0 to 4 are all below half a level of sRGB: black.) Whether
    // a profile fits is known from what the file stores: a PNG's colour type (grey, grey and alpha,
    // or a palette, which is colour whatever it holds), a TIFF's photometric tag whatever extra
    // samples it has. A profile that does not fit is left unused, and each of the three decodes says
    // so: a grey one on a palette, which libpng drops. A PNG whose profile cannot be used is shown
    // by its gAMA, as libpng takes it then.
    void greyShadowsKeepTheirLevels_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The gamma of the curve the values are under; 0: they are sRGB as stored.
        QTest::addColumn<double>("gamma");
        QTest::addColumn<bool>("logged");
        QImage shadows(kShadowLevels * kShadowBand, kShadowLevels * kShadowBand, QImage::Format_Grayscale8);
        for (int y = 0; y < shadows.height(); ++y)
            for (int x = 0; x < shadows.width(); ++x)
                shadows.scanLine(y)[x] = uchar(x / kShadowBand);
        const QByteArray png = encodedImage(shadows, "png");
        const QByteArray grey = greyProfile(2.2);
        const QByteArray gamma = pngChunk("gAMA", bigEndian32(45455));
        const QByteArray greyPixels(reinterpret_cast<const char*>(shadows.constBits()),
                                    shadows.sizeInBytes());
        QByteArray greyAndAlpha;
        for (const char level : greyPixels)
            greyAndAlpha.append(level).append(char(255));
        QTest::newRow("PNG, an iCCP of grey") << pngWithChunks(png, iccpChunk(grey)) << 2.2 << false;
        QTest::newRow("PNG, a gAMA") << pngWithChunks(png, gamma) << 2.2 << false;
        QTest::newRow("JPEG, a grey profile")
            << jpegWithProfileSegment(encodedImage(shadows, "jpeg"), grey, 1, 1) << 2.2 << false;
        // As long a curve as a JPEG's 255 segments hold: read where it lies, within a thumbnail's memory.
        QTest::newRow("JPEG, a grey profile of a curve of 8.3 M values")
            << jpegWithProfile(encodedImage(shadows, "jpeg"), greyTableProfile(2.2, 8'300'000)) << 2.2
            << false;
        QTest::newRow("PNG grey and alpha, an iCCP of grey")
            << greyPNG(shadows, 4, iccpChunk(grey)) << 2.2 << false;
        QTest::newRow("PNG grey and alpha, an iCCP of the sRGB curve")
            << greyPNG(shadows, 4, iccpChunk(greySRgbCurveProfile())) << 0.0 << false;
        QTest::newRow("PNG grey and alpha, a gAMA") << greyPNG(shadows, 4, gamma) << 2.2 << false;
        QTest::newRow("TIFF grey, a grey profile")
            << uncompressedTIFF(shadows.size(), 1, 1, false, greyPixels, grey) << 2.2 << false;
        QTest::newRow("TIFF grey and alpha, a grey profile")
            << uncompressedTIFF(shadows.size(), 1, 2, true, greyAndAlpha, grey) << 2.2 << false;
        QTest::newRow("PNG palette of greys, an iCCP of Adobe RGB")
            << greyPNG(shadows, 3, iccpChunk(QColorSpace(QColorSpace::AdobeRgb).iccProfile())) << 563.0 / 256
            << false;
        QTest::newRow("PNG palette of greys, an iCCP of grey")
            << greyPNG(shadows, 3, iccpChunk(grey)) << 0.0 << true;
        // A grey profile whose connection space is Lab, which a grey curve alone does not turn.
        QTest::newRow("PNG, a gAMA and an iCCP that cannot be read")
            << pngWithChunks(png, gamma + iccpChunk(greyProfile(2.2, "Lab "))) << 2.2 << false;
    }
    void greyShadowsKeepTheirLevels() {
        QFETCH(QByteArray, bytes);
        QFETCH(double, gamma);
        QFETCH(bool, logged);
        const ProfileLog log;
        const QList<Path> paths = pathsOf(bytes);
        QVERIFY(!paths.isEmpty());
        QStringList wrong;
        for (const Path& path : paths) {
            QVERIFY2(!path.image.isNull(), path.name);
            QStringList shown;
            int darkest = 0;
            for (int level = 0; level < kShadowLevels; ++level) {
                const int width = path.image.width();
                const QRgb pixel =
                    path.image.pixel((2 * level + 1) * width / (2 * kShadowLevels), width * 3 / 10);
                const int got = qGreen(pixel);
                const double linear = std::pow(level / 255.0, gamma);
                const double exact =
                    gamma == 0 ? level
                               : 255 * (linear <= 0.0031308 ? 12.92 * linear
                                                            : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
                shown.append(QString::number(got));
                if (std::abs(got - std::lround(exact)) > 1 || got < darkest)
                    wrong.append(QStringLiteral("%1: level %2 shown %3, a viewer shows %4")
                                     .arg(QLatin1String(path.name))
                                     .arg(level)
                                     .arg(got)
                                     .arg(exact, 0, 'f', 2));
                darkest = std::max(darkest, got);
            }
            qInfo("%s | %s | %s", QTest::currentDataTag(), path.name, qPrintable(shown.join(u' ')));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        QCOMPARE(log.count(), logged ? 3 : 0);
    }
};

SKYVANE_TEST_MAIN(TestPictureColours)
#include "tst_picturecolours.moc"
