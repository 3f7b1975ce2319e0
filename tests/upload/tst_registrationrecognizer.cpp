/*
 * Checks that a registration painted into a synthetic photo is read back as a line of text, and
 * that pictures without one give no lines. Pictures are drawn in memory and take one of two
 * routes: decoded first and passed to recognizeTextLines, or handed over as JPEG bytes to
 * recognitionImageOfEncoded, whose grey result goes to recognizeTextLinesOfGrey. The size tests
 * hold both routes to the same grey copy without recognising anything. One test redirects the
 * static module directory and must set it back for the tests after it.
 */
#include "support/TestMain.h"

#include "ui/FeatureModule.h"
#include "upload/MacImageProcessor.h"
#include "upload/RegistrationRecognizer.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace skyvane;

namespace {

// A photo-like picture: a sky gradient with grain, a grey fuselage, and the registration painted on
// a light panel, saved as JPEG.
QByteArray jpegWithRegistration(const QSize& size, const QString& registration, bool whiteOnDark = false) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(190, 210, 230));
    painter.fillRect(image.rect(), sky);
    painter.end();
    // Grain on one pixel in twenty, as a photo has.
    QRandomGenerator grain(7);
    // The fixed seed gives the same grain on each run. The product is taken in 64 bits; 1600x1067
    // gives 85,360 writes, and since positions can repeat, slightly fewer pixels may change.
    for (qint64 i = 0; i < qint64(size.width()) * size.height() / 20; ++i) {
        const int shade = int(grain.bounded(60)) + 100;
        const int x = int(grain.bounded(size.width()));
        const int y = int(grain.bounded(size.height()));
        // The cast relies on Format_RGB32, which stores one 32-bit QRgb per pixel.
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgb(shade, shade, shade + 20);
    }
    // The painter was ended so that the grain could be written straight into the pixels. Beginning
    // again resets brush, pen and font, so they are set from here on.
    painter.begin(&image);
    const QRect fuselage(size.width() / 10, size.height() * 2 / 5, size.width() * 4 / 5, size.height() / 5);
    painter.setBrush(QColor(120, 125, 130));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(fuselage, 40, 40);
    // The panel lies inside the fuselage: at 1600x1067 the fuselage covers rows 426 to 638 and the
    // panel 106 rows from 480. The letters then get a font of 74 pixels.
    const QRect panel(size.width() * 3 / 10, size.height() * 9 / 20, size.width() * 2 / 5,
                      size.height() / 10);
    painter.fillRect(panel, whiteOnDark ? QColor(30, 40, 60) : QColor(235, 235, 228));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(panel.height() * 7 / 10);
    painter.setFont(font);
    painter.setPen(whiteOnDark ? QColor(240, 240, 240) : QColor(20, 20, 25));
    painter.drawText(panel, Qt::AlignCenter, registration);
    painter.end();

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 88);
    return jpeg;
}

// The same decoded the way an import does.
QImage photoWithRegistration(const QSize& size, const QString& registration, bool whiteOnDark = false) {
    return MacImageProcessor::decode(jpegWithRegistration(size, registration, whiteOnDark),
                                     QStringLiteral("photo.jpg"))
        .image;
}

// A given seed repeats the same picture, so a failing row can be run again.
QImage pureNoise(const QSize& size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator noise(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(int(noise.bounded(256)), int(noise.bounded(256)), int(noise.bounded(256)));
    }
    return image;
}

} // namespace

class RegistrationRecognizerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The longer side is limited to 3000 and the other follows in proportion: 2000x4500 becomes
    // 1333x3000. A smaller picture keeps its size and is not enlarged.
    void reducedGreyCopy_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("read");
        QTest::newRow("6000x4000 reduced") << QSize(6000, 4000) << QSize(3000, 2000);
        QTest::newRow("portrait reduced") << QSize(2000, 4500) << QSize(1333, 3000);
        QTest::newRow("small kept") << QSize(1200, 800) << QSize(1200, 800);
    }
    // Only size and format are compared, so a plain fill is enough.
    void reducedGreyCopy() {
        QFETCH(QSize, photo);
        QFETCH(QSize, read);
        QImage image(photo, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QImage grey = recognitionImage(image);
        QCOMPARE(grey.size(), read);
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
    }

    // Recognition of an import reads its own reduced decode of the file: the same grey copy as
    // from the decoded photo, and the same text.
    void greyCopyFromFileBytes_data() { reducedGreyCopy_data(); }
    void greyCopyFromFileBytes() {
        QFETCH(QSize, photo);
        QFETCH(QSize, read);
        const QByteArray jpeg = jpegWithRegistration(photo, QStringLiteral("B-6543"));
        const QImage fromBytes = recognitionImageOfEncoded(jpeg);
        QCOMPARE(fromBytes.size(), read);
        QCOMPARE(fromBytes.format(), QImage::Format_Grayscale8);
        QCOMPARE(fromBytes.size(),
                 recognitionImage(MacImageProcessor::decode(jpeg, QStringLiteral("p.jpg")).image).size());
    }
    // A null image may be passed on to recognition, which answers with an empty list, so the two
    // calls can be chained without a check between them.
    void fileBytesOfNoPictureGiveNothing() {
        QVERIFY(recognitionImageOfEncoded(QByteArray("not a picture")).isNull());
        QVERIFY(recognizeTextLinesOfGrey(recognitionImageOfEncoded(QByteArray())).isEmpty());
    }
    // At 6000x4000 the font is 280 pixels high, and about 140 once the copy is halved to
    // 3000x2000.
    void largePhotoIsReadFromFileBytes() {
        const QStringList lines = recognizeTextLinesOfGrey(
            recognitionImageOfEncoded(jpegWithRegistration(QSize(6000, 4000), QStringLiteral("9H-ABC"))));
        // One line must equal the registration exactly; further lines are allowed, and a failure
        // prints all of them.
        QVERIFY2(lines.contains(QStringLiteral("9H-ABC")), qPrintable(lines.join(u'|')));
    }

    void paintedRegistration() {
        const QStringList lines =
            recognizeTextLines(photoWithRegistration(QSize(1600, 1067), QStringLiteral("B-6543")));
        QVERIFY2(lines.contains(QStringLiteral("B-6543")), qPrintable(lines.join(u'|')));
    }

    // Without the recognition module nothing is read: the upload goes on without a registration.
    void withoutRecognitionModule() {
        QTemporaryDir empty;
        FeatureModule::setDirectory(empty.path());
        // The expectation has to be registered before the call that logs the warning. Qt Test also
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skyvane_module_ocr is missing")));
        const QStringList lines =
            recognizeTextLines(photoWithRegistration(QSize(1600, 1067), QStringLiteral("B-6543")));
        // The directory is restored before the comparison, because a failing QCOMPARE returns at
        // once and would leave the later tests without the module.
        FeatureModule::setDirectory({});
        QCOMPARE(lines, QStringList());
    }

    void largePhotoIsReadReduced() {
        const QStringList lines =
            recognizeTextLines(photoWithRegistration(QSize(6000, 4000), QStringLiteral("9H-ABC")));
        QVERIFY2(lines.contains(QStringLiteral("9H-ABC")), qPrintable(lines.join(u'|')));
    }

    // Unlike the painted photos, which may give extra lines, noise must give none at all.
    void noiseGivesNoLine_data() {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2") << 2u;
    }
    void noiseGivesNoLine() {
        QFETCH(quint32, seed);
        const QStringList lines = recognizeTextLines(pureNoise(QSize(800, 600), seed));
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'|')));
    }

    void whiteOnDarkRegistration() {
        const QStringList lines =
            recognizeTextLines(photoWithRegistration(QSize(1600, 1067), QStringLiteral("B-30EC"), true));
        QVERIFY2(lines.contains(QStringLiteral("B-30EC")), qPrintable(lines.join(u'|')));
    }

    void emptyImage() { QVERIFY(recognizeTextLines(QImage()).isEmpty()); }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its slots
// to be found.
SKYVANE_TEST_MAIN(RegistrationRecognizerTest)
#include "tst_registrationrecognizer.moc"
