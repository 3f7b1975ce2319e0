#include "support/TestMain.h"

#include "picture/BoundedImageDecode.h"
#include "support/PictureFixtures.h"

#include <QtEndian>

using namespace skyvane;
using namespace skyvane::test;

namespace {

constexpr QSize kKeyedSize(64, 16);
// The colour the tRNS chunk makes transparent, and the one beside it.
constexpr QRgba64 kKeyColour = qRgba64(0x1234, 0x5678, 0x9ABC, 0xFFFF);
constexpr QRgba64 kOpaqueColour = qRgba64(0xC8C8, 0x3C3C, 0x3232, 0xFFFF);

QByteArray keyChunk() {
    QByteArray key;
    for (const quint16 sample : {kKeyColour.red(), kKeyColour.green(), kKeyColour.blue()}) {
        const quint16 stored = qToBigEndian(sample);
        key.append(reinterpret_cast<const char*>(&stored), 2);
    }
    return pngChunk("tRNS", key);
}

// A 16-bit colour PNG, its left half of the transparent colour.
QByteArray keyedPNG() {
    QImage image(kKeyedSize, QImage::Format_RGBX64);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = x < image.width() / 2 ? kKeyColour : kOpaqueColour;
    }
    const QByteArray png = encodedImage(image, "png");
    constexpr int kAfterHeader = 8 + 12 + 13;
    return png.left(kAfterHeader) + keyChunk() + png.mid(kAfterHeader);
}

} // namespace

// A 16-bit colour PNG with a transparent colour (a tRNS chunk) shows as libpng reads it: that
// colour's pixels transparent, every other pixel its own colour, whole and as a thumbnail, and the
// same each time it is decoded.
class TestDeepPngTransparency : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyedColourIsTransparent_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("whole") << kKeyedSize.width();
        QTest::newRow("reduced") << kKeyedSize.width() / 4;
    }
    void keyedColourIsTransparent() {
        QFETCH(int, limit);
        const QByteArray png = keyedPNG();
        QCOMPARE(QByteArray(png.constData() + 24, 2), QByteArray("\x10\x02", 2));
        for (int round = 0; round < 3; ++round) {
            const QImage shown = decodeBoundedImage(png, limit).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown.width(), limit);
            QStringList wrong;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb pixel = shown.pixel(x, y);
                    // The columns where the halves meet may mix when reduced.
                    if (std::abs(2 * x + 1 - shown.width()) <= 2)
                        continue;
                    const bool left = x < shown.width() / 2;
                    const bool right = left ? qAlpha(pixel) == 0
                                            : qAlpha(pixel) == 255 && qRed(pixel) == 0xC8 &&
                                                  qGreen(pixel) == 0x3C && qBlue(pixel) == 0x32;
                    if (!right && wrong.size() < 4)
                        wrong.append(
                            QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(pixel, 8, 16, QLatin1Char('0')));
                }
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("decode %1: ").arg(round + 1) +
                                                 wrong.join(QStringLiteral("; "))));
        }
    }
};

SKYVANE_TEST_MAIN(TestDeepPngTransparency)
#include "tst_deeppngtransparency.moc"
