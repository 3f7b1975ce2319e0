/*
 * Exercises what happens to a photo on its way to upload: decoding, reading EXIF labels, cropping
 * the wordmark out of its artwork, placing it, and drawing it above a caption band. Photos are
 * flat grey and masks solid, so expected pixels and rectangles can be worked out by hand. Damaged
 * input is made by patching freshly encoded files, so that only the patched part is wrong. The
 * message handler and the EXIF module folder are process-wide, so the tests that change them set
 * them back before their first check.
 */
#include "support/TestMain.h"

#include "model/UploadFormData.h"
#include "net/Preferences.h"
#include "ui/FeatureModule.h"
#include "upload/MacImageProcessor.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <cmath>

// addColumn() and QFETCH need the form as a known meta type. The macro has to stand outside any
// namespace, with the type's full name.
Q_DECLARE_METATYPE(skyvane::UploadFormData)

using namespace skyvane;
using Failure = MacImageProcessor::Failure;

namespace {

// The middle grey lets a black and a white wordmark both stand out from the photo.
QImage greyPhoto(const QSize& size, int grey = 128) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(grey, grey, grey));
    return image;
}

// A solid mask of the given aspect: every pixel fully covered.
QImage solidMask(int width, int height) {
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(qRgba(0, 0, 0, 255));
    return mask;
}

// Leaving out x or y is itself a case: wordmarkRect() then has to take that coordinate from the
// bottom-right place.
UploadFormData formAt(WatermarkPosition position, double size, std::optional<double> x = {},
                      std::optional<double> y = {}) {
    UploadFormData form;
    form.watermarkPosition = position;
    form.watermarkSize = size;
    form.watermarkCustomX = x;
    form.watermarkCustomY = y;
    return form;
}

QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

// The CRC-32 that PNG uses, bit by bit with the reflected polynomial. 0u - (crc & 1u) is all ones
// when the low bit is set and zero otherwise, which applies the polynomial without a branch.
quint32 pngCrc(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // Where char is signed, a byte from 0x80 up would sign-extend and disturb the upper 24
        // bits without the cast.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Overwrites four bytes that must already exist. For example 100000 = 0x000186A0 is stored as 00
// 01 86 A0.
void putBigEndian32(QByteArray& bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A real 8×8 PNG whose header then claims another size (CRC kept valid).
QByteArray pngDeclaring(quint32 width, quint32 height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    greyPhoto(QSize(8, 8)).save(&buffer, "png");
    // Signature (8), length (4), "IHDR" (4), then width and height.
    putBigEndian32(bytes, 16, width);
    putBigEndian32(bytes, 20, height);
    // The checksum covers the chunk type and its 13 data bytes, 4 + 13 = 17 from offset 12, so it
    // comes after both sizes are written. With a stale one, a decoder could refuse the header for
    // its checksum and the size would go untested.
    putBigEndian32(bytes, 29, pngCrc(bytes.mid(12, 17)));
    return bytes;
}

// A real JPEG whose frame header claims another size.
QByteArray jpegDeclaring(quint16 width, quint16 height) {
    QByteArray bytes = jpegOf(greyPhoto(QSize(16, 16)));
    // FF C0 marks a baseline frame; a progressive file has another marker and would not be found.
    // Two length bytes and one precision byte follow it, which puts the height at +5 and the width
    // at +7.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

// Returns nullopt when the bytes decode. Other exception types are not caught here and reach the
// test.
std::optional<Failure::Kind> decodeFailure(const QByteArray& bytes) {
    try {
        MacImageProcessor::decode(bytes, QStringLiteral("x"));
    } catch (const Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

} // namespace

class ImageProcessorRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test and each data row, failed ones too, so no language choice
    // carries over to the next.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    void captionLayouts_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("band");
        QTest::addColumn<double>("font");
        QTest::addColumn<double>("padding");
        // The rows agree with a band of 3.5 % of the height, a font of 48 % of the band and a
        // padding of 2 % of the width: 3000 * 0.035 = 105, 105 * 0.48 = 50.4, 4000 * 0.02 = 80.
        QTest::newRow("4000x3000") << QSize(4000, 3000) << 105 << 50.4 << 80.0;
        // The same shares would give 7, 8.64 and 6, so all three lower limits apply.
        QTest::newRow("300x200 minimums") << QSize(300, 200) << 18 << 11.0 << 10.0;
        // The font follows the rounded band: 74 * 0.48 = 35.52, where 73.5 would give 35.28.
        QTest::newRow("half rounds away") << QSize(1000, 2100) << 74 << 35.52 << 20.0; // 73.5 -> 74
    }
    void captionLayouts() {
        QFETCH(QSize, photo);
        QFETCH(int, band);
        QFETCH(double, font);
        QFETCH(double, padding);
        const auto layout = MacImageProcessor::captionLayout(photo);
        QCOMPARE(layout.band, band);
        QVERIFY(std::abs(layout.fontSize - font) < 1e-9);
        QCOMPARE(layout.padding, padding);
    }

    void wordmarkPlaces_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<UploadFormData>("form");
        QTest::addColumn<QRectF>("expected");
        const QSize wide(1000, 500);
        // The margins fit 4 % of the width and 6 % of the height, here 40 and 30; a width of 200
        // at aspect 4 is 50 high. So the right-hand places start at 1000 - 40 - 200 = 760 and the
        // lower ones at 500 - 30 - 50 = 420.
        QTest::newRow("top-left") << wide << 4.0 << formAt(WatermarkPosition::TopLeft, 200)
                                  << QRectF(40, 30, 200, 50);
        QTest::newRow("top-right") << wide << 4.0 << formAt(WatermarkPosition::TopRight, 200)
                                   << QRectF(760, 30, 200, 50);
        QTest::newRow("bottom-left") << wide << 4.0 << formAt(WatermarkPosition::BottomLeft, 200)
                                     << QRectF(40, 420, 200, 50);
        QTest::newRow("bottom-right")
            << wide << 4.0 << formAt(WatermarkPosition::BottomRight, 200) << QRectF(760, 420, 200, 50);
        QTest::newRow("custom") << wide << 4.0 << formAt(WatermarkPosition::Custom, 200, 12.5, 7)
                                << QRectF(12.5, 7, 200, 50);
        // The place is held inside the photo, without a margin: 1000 - 200 = 800.
        QTest::newRow("custom far right is flush")
            << wide << 4.0 << formAt(WatermarkPosition::Custom, 200, 10000, 7) << QRectF(800, 7, 200, 50);
        QTest::newRow("custom negative clamps to 0")
            << wide << 4.0 << formAt(WatermarkPosition::Custom, 200, -50, -1) << QRectF(0, 0, 200, 50);
        QTest::newRow("custom y only: x is bottom-right's")
            << wide << 4.0 << formAt(WatermarkPosition::Custom, 200, std::nullopt, 100)
            << QRectF(760, 100, 200, 50);
        QTest::newRow("custom none: bottom-right")
            << wide << 4.0 << formAt(WatermarkPosition::Custom, 200) << QRectF(760, 420, 200, 50);
        // The width is cut to 600, which makes the height 150. With the margin x would be 600 - 24
        // - 600 = -24, so it is held at 0; y is 400 - 24 - 150 = 226.
        QTest::newRow("size 900 on 600x400, aspect 4: width of the photo")
            << QSize(600, 400) << 4.0 << formAt(WatermarkPosition::BottomRight, 900)
            << QRectF(0, 226, 600, 150);
        // A width of 600 would need a height of 1200, so the height is cut to 400 and the width
        // becomes 200; x = 600 - 24 - 200 = 376.
        QTest::newRow("aspect 0.5: limited by the height")
            << QSize(600, 400) << 0.5 << formAt(WatermarkPosition::BottomRight, 900)
            << QRectF(376, 0, 200, 400);
        QTest::newRow("negative size: nothing")
            << wide << 4.0 << formAt(WatermarkPosition::TopLeft, -5) << QRectF();
        QTest::newRow("no aspect: nothing")
            << wide << 0.0 << formAt(WatermarkPosition::TopLeft, 200) << QRectF();
    }
    void wordmarkPlaces() {
        QFETCH(QSize, photo);
        QFETCH(double, aspect);
        QFETCH(UploadFormData, form);
        QFETCH(QRectF, expected);
        const QRectF place = MacImageProcessor::wordmarkRect(photo, aspect, form);
        // A null expectation means that nothing is to be drawn, and then any empty rectangle will
        // do.
        if (expected.isNull()) {
            QVERIFY(place.isEmpty());
            return;
        }
        QCOMPARE(place, expected);
    }

    void renderPixels_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("inside"); // grey value inside the wordmark on a 128 photo
        QTest::newRow("black opaque") << "#000000" << 100.0 << 0;
        QTest::newRow("white in lower case") << "#ffffff" << 100.0 << 255;
        // A colour other than white has to fall back to black, not tint the photo.
        QTest::newRow("red renders black") << "#FF0000" << 100.0 << 0;
        QTest::newRow("opacity 150 is opaque") << "#FFFFFF" << 150.0 << 255;
        QTest::newRow("opacity -5 is invisible") << "#000000" << -5.0 << 128;
        // Black at half strength over 128 leaves 128 * 0.5 = 64.
        QTest::newRow("half") << "#000000" << 50.0 << 64;
        // Ordered comparisons with NaN are false, so limiting the range does not settle this case
        // by itself.
        QTest::newRow("not a number is opaque") << "#FFFFFF" << qQNaN() << 255;
    }
    void renderPixels() {
        QFETCH(QString, colour);
        QFETCH(double, opacity);
        QFETCH(int, inside);
        const QImage photo = greyPhoto(QSize(400, 300));
        UploadFormData form = formAt(WatermarkPosition::TopLeft, 100);
        form.watermarkColorHex = colour;
        form.watermarkOpacity = opacity;
        const QImage out =
            MacImageProcessor::renderWatermark(photo, form, QStringLiteral("pilot"), solidMask(40, 10));
        // 3.5 % of 300 is 10.5, below the least band of 18, hence 300 + 18 = 318.
        QCOMPARE(out.size(), QSize(400, 318));
        // The wordmark: 100x25 at (16, 18).
        QVERIFY(std::abs(qGray(out.pixel(60, 30)) - inside) <= 1);
        // Two pixels left of the wordmark, and next two below its lower edge at 18 + 25 = 43: both
        // must keep the photo's grey.
        QCOMPARE(qGray(out.pixel(14, 30)), 128);
        QCOMPARE(qGray(out.pixel(60, 45)), 128);
        // The photo keeps its pixels; the band below is black with white text in it.
        QCOMPARE(out.pixel(399, 299), photo.pixel(399, 299));
        QCOMPARE(out.pixel(1, 301), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(399, 317), qRgb(0, 0, 0));
        int lit = 0;
        // The text starts at the least padding, 10, since 2 % of 400 is only 8. Counting pixels
        // above 200 leaves out the dim edges of the letters.
        for (int y = 300; y < 318; ++y)
            for (int x = 10; x < 80; ++x)
                lit += qGray(out.pixel(x, y)) > 200 ? 1 : 0;
        QVERIFY2(lit > 20, "the product name is drawn in the band");
    }

    void captionIsRightAligned() {
        const QImage photo = greyPhoto(QSize(1200, 800));
        UploadFormData form = formAt(WatermarkPosition::TopLeft, 0);
        const QImage out =
            MacImageProcessor::renderWatermark(photo, form, QStringLiteral("pilot"), solidMask(40, 10));
        const auto layout = MacImageProcessor::captionLayout(photo.size());
        int rightmost = -1;
        // Looks only at the right half of the band, so that the product name on the left cannot
        // count.
        for (int y = 800; y < out.height(); ++y)
            for (int x = 600; x < 1200; ++x)
                if (qGray(out.pixel(x, y)) > 128)
                    rightmost = std::max(rightmost, x);
        // The padding is 1200 * 0.02 = 24, so the last lit pixel must lie from 1169 to 1177. The
        // slack allows for blank space and soft edges at the last letter.
        QVERIFY(rightmost > 1200 - layout.padding - 8);
        QVERIFY(rightmost <= 1200 - layout.padding + 1);
    }

    void missingLogo() {
        try {
            // An explicit nullopt is a mask that could not be had; leaving the argument out, as
            // bundledWordmark() does, uses the bundled one.
            MacImageProcessor::renderWatermark(greyPhoto(QSize(10, 10)), UploadFormData{},
                                               QStringLiteral("x"), std::nullopt);
            QFAIL("rendered without a wordmark");
        } catch (const Failure& failure) {
            QCOMPARE(failure.kind(), Failure::Kind::MissingLogo);
            QCOMPARE(failure.description(), QStringLiteral("水印资源加载失败"));
        }
    }

    void bundledWordmark() {
        const auto& mask = MacImageProcessor::wordmarkMask();
        QVERIFY(mask);
        QVERIFY(mask->width() > 2 * mask->height());
        // The same address twice shows that the mask is kept, not cropped anew for each call.
        QVERIFY(&mask == &MacImageProcessor::wordmarkMask());
        const QImage out = MacImageProcessor::renderWatermark(greyPhoto(QSize(2000, 1000)), UploadFormData{},
                                                              QStringLiteral("pilot"));
        QCOMPARE(out.size(), QSize(2000, 1035));
    }

    void maskFromArtwork() {
        // Grey values along one row; only pixels under 128 bound the crop.
        const int greys[] = {255, 0, 10, 11, 127, 128, 245, 246, 0, 255};
        QImage artwork(10, 3, QImage::Format_Grayscale8);
        // Rows 0 and 2 stay white, so the expected height of 1 shows that the crop works
        // vertically too.
        artwork.fill(255);
        for (int x = 0; x < 10; ++x)
            artwork.scanLine(1)[x] = uchar(greys[x]);
        const auto mask = MacImageProcessor::makeWordmarkMask(artwork);
        QVERIFY(mask);
        // Columns 1 to 8 remain. The lighter greys 128, 245 and 246 do not bound the crop but stay
        // in it, being between darker ones.
        QCOMPARE(mask->size(), QSize(8, 1));
        QList<int> alphas;
        for (int x = 0; x < 8; ++x) {
            QCOMPARE(qRed(mask->pixel(x, 0)) + qGreen(mask->pixel(x, 0)) + qBlue(mask->pixel(x, 0)), 0);
            alphas << qAlpha(mask->pixel(x, 0));
        }
        // The values fit (245 - grey) * 255 / 235, cut to a whole number and held to 0..255: grey
        // 11 gives 253.9, so 253, and grey 128 gives 126.9, so 126.
        QCOMPARE(alphas, (QList<int>{255, 255, 253, 128, 126, 0, 0, 255}));

        QImage white(5, 5, QImage::Format_ARGB32);
        // Transparent pixels have black colour channels, so this fails if alpha is ignored and
        // they are taken for ink.
        white.fill(Qt::transparent);
        QVERIFY(!MacImageProcessor::makeWordmarkMask(white));
        QVERIFY(!MacImageProcessor::makeWordmarkMask(QImage()));
    }

    void exifLabels_data() {
        QTest::addColumn<QStringList>("assignments"); // key=value, ISO as a list of shorts
        QTest::addColumn<QString>("expected");
        // Labels come out in the map's key order, not in the order assigned. Rationals are divided
        // out, 28/10 to 2.8 and 1/250 to 0.004, and of several ISO values the first is used.
        QTest::newRow("everything") << QStringList{"Exif.Image.Make=Canon",
                                                   "Exif.Image.Model=EOS R5",
                                                   "Exif.Photo.DateTimeOriginal=2026:05:04 08:00:00",
                                                   "Exif.Photo.LensModel=RF 100-500mm",
                                                   "Exif.Photo.FNumber=28/10",
                                                   "Exif.Photo.ExposureTime=1/250",
                                                   "Exif.Photo.FocalLength=50/1",
                                                   "Exif.Photo.ISOSpeedRatings=100 200"}
                                    << "ISO=100|光圈=2.8|快门=0.004|拍摄时间=2026:05:04 08:00:00|机身=Canon "
                                       "EOS R5|焦距=50|镜头=RF 100-500mm";
        QTest::newRow("model only, thirds")
            << QStringList{"Exif.Image.Model=Z 9", "Exif.Photo.ExposureTime=1/3"}
            << "快门=0.3333333333333333|机身=Z 9";
        // The camera label is present even when there is nothing to put in it.
        QTest::newRow("no EXIF at all") << QStringList{} << "机身=";
    }
    void exifLabels() {
        QFETCH(QStringList, assignments);
        QFETCH(QString, expected);
        QCOMPARE(decodedExifLabels(assignments), expected);
    }

    // What exiv2 says of a photo's malformed XMP packet goes through the client's log under the
    // EXIF category, as the decoders' messages go under theirs, not to stderr unlabelled.
    void exiv2MessagesGoToTheLog() {
        // The explicit length of 29 keeps the closing NUL, which is part of the XMP signature and
        // would be lost if the literal were measured as a C string.
        const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><unclosed>";
        QByteArray jpeg = jpegOf(greyPhoto(QSize(32, 24)));
        // A JPEG segment's length counts its own two bytes but not the marker before it.
        const int length = int(xmp.size()) + 2;
        // Offset 2 is just after the start-of-image marker.
        jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + xmp);
        // Only a lambda without captures converts to a message handler, so the list it fills has
        // to be static.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (context.category && QByteArrayView(context.category) == "skyvane.exif")
                    logged.append(text);
            });
        const QMap<QString, QString> labels = MacImageProcessor::exifLabels(jpeg);
        // Put back before the checks, because a failing QVERIFY leaves the function at once.
        qInstallMessageHandler(previous);
        QVERIFY(labels.contains(QStringLiteral("机身")));
        QVERIFY2(logged.filter(QStringLiteral("XMP Toolkit error")).size() == 1,
                 qPrintable(logged.join(u'|')));
        QVERIFY2(logged.contains(QStringLiteral("Failed to decode XMP metadata.")),
                 qPrintable(logged.join(u'|')));
    }

    // Without the EXIF module the photo still imports, as one without metadata.
    void exifLabelsWithoutModule() {
        QTemporaryDir empty;
        FeatureModule::setDirectory(empty.path());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skyvane_module_exif is missing")));
        // The helper writes the EXIF through the exiv2 library this test uses directly, so only
        // reading it back depends on the module.
        const QString labels = decodedExifLabels({"Exif.Image.Make=Canon", "Exif.Photo.FNumber=28/10"});
        FeatureModule::setDirectory({});
        QCOMPARE(labels, QStringLiteral("机身="));
    }

private:
    // The labels of a small JPEG carrying the given EXIF values ("key=value", rationals as "a/b"),
    // as "label=value" joined by "|".
    static QString decodedExifLabels(const QStringList& assignments) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("exif.jpg"));
        // Trouble is returned as text, which then fails the caller's comparison and shows up in
        // its output.
        if (!greyPhoto(QSize(32, 24)).save(path, "jpeg"))
            return QStringLiteral("not saved");
        if (!assignments.isEmpty()) {
            auto image = Exiv2::ImageFactory::open(path.toStdString());
            image->readMetadata();
            Exiv2::ExifData& exif = image->exifData();
            for (const QString& assignment : assignments) {
                const QString key = assignment.section(u'=', 0, 0);
                // Takes everything after the first equals sign, so a value may contain more of
                // them.
                const std::string value = assignment.section(u'=', 1).toStdString();
                if (key.endsWith(u"ISOSpeedRatings")) {
                    Exiv2::UShortValue shorts;
                    shorts.read(value);
                    exif[key.toStdString()] = shorts;
                } else if (value.find('/') != std::string::npos) {
                    // Any value with a slash is read as a rational, so a text value in these rows
                    // must not contain one.
                    Exiv2::URationalValue rational;
                    rational.read(value);
                    exif[key.toStdString()] = rational;
                } else {
                    exif[key.toStdString()] = value;
                }
            }
            // The values live only in memory until this call; the file is read back below.
            image->writeMetadata();
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("not read");
        const auto imported = MacImageProcessor::decode(file.readAll(), QStringLiteral("exif.jpg"));
        QStringList labels;
        for (auto it = imported.exif.begin(); it != imported.exif.end(); ++it)
            labels << it.key() + u'=' + it.value();
        return labels.join(u'|');
    }

private Q_SLOTS:

    void hugeDeclarations_data() {
        QTest::addColumn<QByteArray>("bytes");
        // 100,000 squared is 10 billion pixels, claimed by a file under 2 KiB. The JPEG row uses
        // 65,535, the largest size its 16-bit fields can hold.
        QTest::newRow("PNG claiming 100,000 x 100,000") << pngDeclaring(100000, 100000);
        QTest::newRow("JPEG claiming 65,535 x 65,535") << jpegDeclaring(65535, 65535);
        QTest::newRow("PNG claiming 20,000 x 20,000") << pngDeclaring(20000, 20000);
    }
    void hugeDeclarations() {
        QFETCH(QByteArray, bytes);
        QVERIFY(bytes.size() < 2048);
        // The refusal has to come as the ordinary Invalid failure, the one with a message for the
        // user.
        QCOMPARE(decodeFailure(bytes), Failure::Kind::Invalid);
        QCOMPARE(Failure(Failure::Kind::Invalid).description(), QStringLiteral("图片数据无效，无法保存"));
    }

    void plausibleDeclarationThatLies() {
        // A header that claims 4000x3000 over 16x16 worth of data fails to decode, never allocating
        // more than the header declares.
        const auto failure = decodeFailure(jpegDeclaring(4000, 3000));
        // Both outcomes pass, since a JPEG decoder may fill in missing data and still return a
        // picture; if it refuses, the kind must be Invalid.
        QVERIFY(!failure || *failure == Failure::Kind::Invalid);
    }
};

SKYVANE_TEST_MAIN(ImageProcessorRenderTest)
#include "tst_imageprocessorrender.moc"
