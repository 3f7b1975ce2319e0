/*
 * Feeds pictures built in memory to prepareOfficialGroupQRCode and checks whether it gives back a
 * PNG or throws an APIError. The helpers paint QR codes on a background, encode the result, or
 * forge a PNG header with a size its pixels don't have. intakeOutcome folds a result or an error
 * into one string, so a test compares that string with the expected one. The QR module's directory
 * and the language are settings of the whole process: a test that changes them must put them back
 * before its first check that can fail.
 */
#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "campaign/SVOfficialGroup.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/Preferences.h"
#include "support/PictureFixtures.h"
#include "ui/FeatureModule.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

using namespace skyvane;

namespace {

// A photo-like picture: a soft gradient with the given QR codes painted in, module for module.
QImage intakePicture(QSize size, const QList<QRect>& codes, bool translucent = false) {
    // RGB32 has no alpha channel, so the clear variant needs ARGB32 to keep its transparency.
    QImage image(size, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (translucent) {
        image.fill(Qt::transparent);
    } else {
        // This painter must be gone before the next one starts, since an image takes one active
        // painter at a time; the block ends it.
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(120, 160, 210));
        sky.setColorAt(1, QColor(220, 225, 230));
        painter.fillRect(image.rect(), sky);
    }
    QPainter painter(&image);
    int n = 0;
    for (const QRect& area : codes) {
        // The counter goes up before use, so the first code's text ends in 1 and the second's in
        // 2: two codes in a picture never hold the same text.
        QImage code =
            sample::renderSampleQRCode(QStringLiteral("https://www.skyvane.example/group/%1").arg(++n), 6);
        // Light modules become black with alpha 0, like the background. Read without its alpha,
        // the picture would be black all over and the code lost, so the row that uses it depends
        // on how transparency is handled.
        if (translucent) {
            code = code.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < code.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(code.scanLine(y));
                for (int x = 0; x < code.width(); ++x)
                    row[x] = qRed(row[x]) < 128 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0);
            }
        }
        // Fast scaling copies the nearest pixel, so the modules keep hard edges instead of grey
        // borders.
        painter.drawImage(area, code.scaled(area.size(), Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    return image;
}

// A quality of -1 leaves the choice to Qt's writer for the format.
QByteArray intakeEncoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. The term in brackets is a mask: 0 minus
// a low bit of 1 gives all ones and applies the polynomial, 0 minus 0 leaves the shifted value as
// it is.
quint32 intakeCrc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims `width` × `height` but that holds the pixels of a 1 × 1 image: the
// size check must refuse it from the header alone, without decoding.
QByteArray intakeClaimedPNG(quint32 width, quint32 height) {
    QByteArray png = intakeEncoded(QImage(1, 1, QImage::Format_RGB32), "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the chunk's type and its 13 data bytes, offsets 12 to 28, and is stored
    // right after them at 29. With the old one left in, the header would count as corrupt, and a
    // refusal would prove nothing about the size.
    const quint32 crc = intakeCrc32(png.mid(12, 4 + 13));
    qToBigEndian(crc, png.data() + 29);
    return png;
}

// Gives "png" on success, otherwise the error's message. A cap of 0 calls the function without a
// cap, so its own default applies. The output size is written on success alone and stays as the
// caller left it after a refusal.
QString intakeOutcome(const QByteArray& input, qint64 cap, QSize* outputSize = nullptr) {
    try {
        const QByteArray png =
            cap > 0 ? prepareOfficialGroupQRCode(input, cap) : prepareOfficialGroupQRCode(input);
        if (!png.startsWith("\x89PNG\r\n\x1a\n"))
            return QStringLiteral("not a PNG");
        // Decodes the whole result, so a PNG with a good signature but broken pixels shows up as
        // an empty size.
        if (outputSize)
            *outputSize = QImage::fromData(png, "PNG").size();
        return QStringLiteral("png");
    } catch (const APIError& error) {
        return error.message();
    }
}

// Messages are compared as they are thrown, in Chinese; turning them into the chosen language is a
// separate step, localizedText.
const QString kIntakeE1 = QStringLiteral("图片数据无效，无法保存");
const QString kIntakeE2 = QStringLiteral("未检测到二维码，请重新选择");
const QString kIntakeE4 = QStringLiteral("图片不能超过8MB");

} // namespace

class TestOfficialGroupIntake : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void intake_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QSize>("size");
        const QRect code(40, 40, 300, 300);
        QTest::newRow("no image") << QByteArray("this is not an image") << kIntakeE1 << QSize();
        QTest::newRow("no bytes") << QByteArray() << kIntakeE1 << QSize();
        // Each size here breaks a single limit. 6001 x 10 is just 60,010 pixels, so the side
        // length refuses it; 5000 x 5000 has short enough sides but 25,000,000 pixels.
        QTest::newRow("claims 6001 x 10") << intakeClaimedPNG(6001, 10) << kIntakeE1 << QSize();
        QTest::newRow("claims 10 x 6001") << intakeClaimedPNG(10, 6001) << kIntakeE1 << QSize();
        QTest::newRow("claims 5000 x 5000") << intakeClaimedPNG(5000, 5000) << kIntakeE1 << QSize();
        QTest::newRow("claims width 0") << intakeClaimedPNG(0, 10) << kIntakeE1 << QSize();
        // Within the limits, the same lie fails only when the pixels are decoded.
        QTest::newRow("claims 6000 x 4000, holds 1 x 1")
            << intakeClaimedPNG(6000, 4000) << kIntakeE1 << QSize();
        // A GIF's reader reports its first frame, its decoder makes the whole screen: the screen
        // is what is uploaded, so it is held to the limits.
        QTest::newRow("GIF screen 6001 x 10 around a 10 x 10 frame")
            << test::generatedGIF(QSize(6001, 10), {QRect(0, 0, 10, 10)}) << kIntakeE1 << QSize();
        // Takes the helper's first entry by position, so the row's name holds as long as that
        // entry stays the GIF.
        QTest::newRow("GIF screen 16000 x 16000 around a 1 x 1 frame")
            << test::hugeDeclaredPictures().first().second << kIntakeE1 << QSize();
        QTest::newRow("photo without a code")
            << intakeEncoded(intakePicture({800, 600}, {}), "JPG", 90) << kIntakeE2 << QSize();
        QTest::newRow("one code, PNG") << intakeEncoded(intakePicture({640, 480}, {code}), "PNG")
                                       << QStringLiteral("png") << QSize(640, 480);
        // The input's format does not carry over: a JPEG comes out as a PNG of the same size.
        QTest::newRow("one code, JPEG") << intakeEncoded(intakePicture({900, 700}, {code}), "JPG", 92)
                                        << QStringLiteral("png") << QSize(900, 700);
        QTest::newRow("two codes") << intakeEncoded(
                                          intakePicture({900, 420}, {code, QRect(480, 40, 300, 300)}), "PNG")
                                   << QStringLiteral("png") << QSize(900, 420);
        QTest::newRow("code on a clear background")
            << intakeEncoded(intakePicture({400, 400}, {code}, true), "PNG") << QStringLiteral("png")
            << QSize(400, 400);
        // The size limits on real pictures that hold a code: only the header decides.
        const QRect big(200, 200, 1200, 1200);
        // 6000 x 4000 is 24,000,000 pixels, the largest that passes, and comes out unscaled. One
        // row more makes 24,006,000 and is refused. 6001 x 1600 has just 9,601,600 pixels, so
        // there the side alone is at fault.
        QTest::newRow("6000 x 4000 passes") << intakeEncoded(intakePicture({6000, 4000}, {big}), "JPG", 60)
                                            << QStringLiteral("png") << QSize(6000, 4000);
        QTest::newRow("6000 x 4001 too many pixels")
            << intakeEncoded(intakePicture({6000, 4001}, {big}), "JPG", 60) << kIntakeE1 << QSize();
        QTest::newRow("6001 x 1600 side too long")
            << intakeEncoded(intakePicture({6001, 1600}, {big}), "JPG", 60) << kIntakeE1 << QSize();
    }
    void intake() {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        QFETCH(QSize, size);
        // Starts as the invalid size that the refused rows expect, and a refusal leaves it so.
        QSize produced;
        QCOMPARE(intakeOutcome(input, 0, &produced), outcome);
        QCOMPARE(produced, size);
    }

    // Without the QR module a picture cannot be checked, and the refusal says so: it does not
    // claim that the picture holds no code.
    void withoutQRModule() {
        const QByteArray input = intakeEncoded(intakePicture({640, 480}, {QRect(40, 40, 300, 300)}), "PNG");
        QTemporaryDir empty;
        FeatureModule::setDirectory(empty.path());
        // Has to stand before the call that warns. It also fails the test if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skyvane_module_qr is missing")));
        const QString outcome = intakeOutcome(input, 0);
        // Restored before the first comparison: a failed QCOMPARE returns at once and would leave
        // the later tests without the module.
        FeatureModule::setDirectory({});
        QCOMPARE(outcome, QStringLiteral("二维码检测不可用，无法检查此图片"));
        // The language is likewise switched back before the English text is compared.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        const QString english = localizedText(outcome);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        QCOMPARE(english,
                 QStringLiteral("QR code detection is unavailable, so this image cannot be checked."));
        // The same bytes pass once the directory is reset, so the missing module was the cause and
        // its absence is not remembered.
        QCOMPARE(intakeOutcome(input, 0), QStringLiteral("png"));
    }

    // The PNG cap passes its exact length and refuses one byte more.
    void pngCapEdge() {
        const QByteArray input = intakeEncoded(intakePicture({640, 480}, {QRect(40, 40, 300, 300)}), "PNG");
        // The cap is taken from a first run, which relies on the same input giving a PNG of the
        // same length each time.
        const qint64 length = prepareOfficialGroupQRCode(input).size();
        QCOMPARE(intakeOutcome(input, length), QStringLiteral("png"));
        QCOMPARE(intakeOutcome(input, length - 1), kIntakeE4);
    }

    // A noisy photo's PNG is far above 8 MiB: refused, never scaled down to fit.
    void noisyPhotoTooLarge() {
        QImage noise(3000, 2000, QImage::Format_RGB32);
        // A fixed seed gives the same noise on each run.
        quint32 seed = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Drops the generator's low 8 bits, which repeat after short periods, and fills
                // red, green and blue with the other 24. Outside the code that leaves 5,190,000
                // random pixels of 3 bytes, about 15.6 MB that PNG can hardly shrink.
                row[x] = 0xFF000000u | (seed >> 8);
            }
        }
        // The code is there so that the refusal cannot be the one for a missing code. The
        // temporary painter ends with the statement, before the image is encoded.
        QPainter(&noise).drawImage(QRect(100, 100, 900, 900),
                                   sample::renderSampleQRCode(QStringLiteral("noise"), 12)
                                       .scaled(900, 900, Qt::KeepAspectRatio, Qt::FastTransformation));
        QCOMPARE(intakeOutcome(intakeEncoded(noise, "BMP"), 0), kIntakeE4);
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupIntake)
#include "tst_officialgroupintake.moc"
