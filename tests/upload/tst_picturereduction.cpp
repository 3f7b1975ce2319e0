#include "support/TestMain.h"

#include "picture/BoundedImageDecode.h"
#include "support/PictureFixtures.h"
#include "support/PictureWriters.h"

#include <QPainter>

#include <cstdlib>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A grid of 1-pixel lines, reduced by less than half: thin lines are where a reduction that samples
// points rather than averaging areas shows most.
constexpr QSize kLinesSize(300, 40);
constexpr int kReducedLimit = 256;

// Where the lines are: 255.
QImage thinLines() {
    QImage image(kLinesSize, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.setPen(QColor(255, 255, 255));
    for (int x = 12; x < kLinesSize.width(); x += 25)
        painter.drawLine(x, 0, x, kLinesSize.height() - 1);
    painter.drawLine(0, kLinesSize.height() / 2, kLinesSize.width() - 1, kLinesSize.height() / 2);
    return image;
}

// Black lines drawn with alpha alone on a transparent picture, in colour and alpha of 8 or 16 bits.
QByteArray thinColourLines(QImage::Format format) {
    const QImage where = thinLines();
    QImage image(kLinesSize, format);
    for (int y = 0; y < kLinesSize.height(); ++y)
        for (int x = 0; x < kLinesSize.width(); ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, qGray(where.pixel(x, y))));
    return encodedImage(image, "png");
}

} // namespace

// A picture with alpha is reduced as any other is, its pixels averaged over the area each reduced
// one covers: its alpha then is what an opaque picture of the same lines shows, black on white,
// whatever the PNG stores (colour or grey with alpha, 8 or 16 bits).
class TestPictureReduction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void alphaIsAveragedAsColourIs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QImage black(kLinesSize, QImage::Format_Grayscale8);
        black.fill(0);
        QTest::newRow("PNG colour and alpha, 8-bit") << thinColourLines(QImage::Format_ARGB32);
        QTest::newRow("PNG colour and alpha, 16-bit") << thinColourLines(QImage::Format_RGBA64);
        QTest::newRow("PNG grey and alpha, 8-bit") << greyPNG(black, 4, {}, thinLines());
    }
    void alphaIsAveragedAsColourIs() {
        QFETCH(QByteArray, bytes);
        QImage opaque = thinLines();
        opaque.invertPixels();
        const QImage expected = decodeBoundedImage(encodedImage(opaque, "png"), kReducedLimit);
        const QImage got = decodeBoundedImage(bytes, kReducedLimit);
        QVERIFY(!expected.isNull());
        QVERIFY(!got.isNull());
        QCOMPARE(got.size(), expected.size());
        int most = 0;
        QPoint where;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const int off = std::abs(qAlpha(got.pixel(x, y)) - (255 - qGray(expected.pixel(x, y))));
                if (off > most) {
                    most = off;
                    where = QPoint(x, y);
                }
            }
        QVERIFY2(most <= 2, qPrintable(QStringLiteral("alpha %1 at %2,%3 where the opaque picture shows %4")
                                           .arg(qAlpha(got.pixel(where)))
                                           .arg(where.x())
                                           .arg(where.y())
                                           .arg(qGray(expected.pixel(where)))));
    }
};

SKYVANE_TEST_MAIN(TestPictureReduction)
#include "tst_picturereduction.moc"
