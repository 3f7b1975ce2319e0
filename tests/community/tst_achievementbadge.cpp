/*
 * Checks achievement badges at three levels: which key picks which glyph, where the points of a
 * glyph's path lie in its 100 by 100 design space, and which pixels the painted badge covers. Path
 * tests look for single expected points instead of comparing whole outlines. Pixel tests paint two
 * badges that differ in one respect and examine the rectangle around the differing pixels.
 */
#include "support/TestMain.h"

#include "community/SVAchievementGlyph.h"
#include "community/SVAchievementIcon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

using namespace skyvane;

namespace {

// Looks at the stored elements, which for curves include the control points, and not at points
// along a line. The tolerance applies to x and y separately; an empty path has no match.
bool badgePathHasPoint(const QPainterPath& path, const QPointF& point, qreal tolerance = 0.01) {
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (std::abs(element.x - point.x()) <= tolerance && std::abs(element.y - point.y()) <= tolerance)
            return true;
    }
    return false;
}

// Fractional sides are rounded up to whole pixels. The fill is needed because a new QImage has
// undefined content, and the tests read alpha 0 as "nothing painted".
QImage badgeImage(const QString& key, bool unlocked, qreal side) {
    QImage image(QSize(qCeil(side), qCeil(side)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SVAchievementIcon::paintBadge(painter, QPointF(0, 0), side, achievementGlyph(key), unlocked, Qt::black);
    return image;
}

// The pixels that differ between two images of one size, as the rectangle around them.
QRect badgeDifference(const QImage& a, const QImage& b) {
    QRect around;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                around |= QRect(x, y, 1, 1);
    return around;
}

} // namespace

class TestAchievementBadge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The keys stand in the order of the enum's values, so keys[i] must pick glyph i. A new glyph
    // needs its key at the same position, since the loop runs up to kAchievementGlyphCount.
    void keysPickGlyphsExactly_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("glyph"); // -1: none
        const char* const keys[] = {"welcome",      "first_upload", "approved_1",   "approved_10",
                                    "appeal_1",     "featured_1",   "approved_30",  "hot_10",
                                    "friends_10",   "activity_1",   "daily_5",      "approved_50",
                                    "approved_100", "approved_200", "approved_300", "six_months"};
        for (int i = 0; i < kAchievementGlyphCount; ++i)
            QTest::newRow(keys[i]) << QString::fromLatin1(keys[i]) << i;
        // Near misses: keys are neither trimmed nor matched regardless of case, and an unlisted
        // number doesn't fall back to another medal.
        QTest::newRow("unknown number") << "approved_5" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("letter case") << "Welcome" << -1;
        QTest::newRow("hyphen") << "six-months" << -1;
        QTest::newRow("padded") << " welcome" << -1;
    }
    void keysPickGlyphsExactly() {
        QFETCH(QString, key);
        QFETCH(int, glyph);
        const std::optional<SVAchievementGlyph> found = achievementGlyph(key);
        // The enum starts at 0, which leaves -1 free to stand for no glyph.
        QCOMPARE(found ? static_cast<int>(*found) : -1, glyph);
        if (found)
            QCOMPARE(rawValue(*found), key);
    }

    // Digits are 14 wide and 6 apart, centred: a row of zeros fills its cells exactly.
    void digitRowsAreCentred_data() {
        // A row of n digits is 14n + 6(n - 1) wide and centred on x 50. One digit is 14 wide and
        // starts at 43, two are 34 wide and start at 33, three are 54 wide and start at 23.
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QList<QPointF>>("points");
        // The "1" of a medal: its flag and stem in the first cell of the row, between y 25 and 52.
        const auto one = [](qreal left) {
            // Fractions of a cell 14 wide and 27 high. For left = 43 the flag starts at (46.92,
            // 28.24) and the stem runs down x 51.12.
            return QList<QPointF>{
                {left + 0.28 * 14, 25 + 0.12 * 27}, {left + 0.58 * 14, 25}, {left + 0.58 * 14, 52}};
        };
        QTest::newRow("1: x 43…57") << int(SVAchievementGlyph::approved1) << one(43);
        QTest::newRow("10: x 33…67") << int(SVAchievementGlyph::approved10) << one(33);
        QTest::newRow("100: x 23…77") << int(SVAchievementGlyph::approved100) << one(23);
        // The "3" of 30 starts at the cell's top left and its middle bar comes back to x 0.27.
        QTest::newRow("30") << int(SVAchievementGlyph::approved30)
                            << QList<QPointF>{{33, 25},
                                              {33 + 0.61 * 14, 25},
                                              {33 + 0.27 * 14, 25 + 0.48 * 27},
                                              {33, 52}};
        // The "5" of 50 and the "2" of 200.
        QTest::newRow("50") << int(SVAchievementGlyph::approved50)
                            << QList<QPointF>{{47, 25}, {33, 25}, {33, 25 + 0.47 * 27}, {33, 52}};
        // Only the first cell, x 23 to 37, is checked.
        QTest::newRow("200") << int(SVAchievementGlyph::approved200)
                             << QList<QPointF>{
                                    {23, 25 + 0.13 * 27}, {37, 25 + 0.24 * 27}, {37, 52}, {23, 52}};
        // The calendars: "5" in x 28…46, y 48…73 with the check through its three points; "6" centred.
        QTest::newRow("daily 5") << int(SVAchievementGlyph::daily5)
                                 << QList<QPointF>{{46, 48}, {28, 48}, {28, 48 + 0.47 * 25},
                                                   {28, 73}, {57, 62}, {63.3, 68.3},
                                                   {75, 53}};
        // A single cell from x 43 to 57, again 27 high but starting at y 48, below the head of the
        // calendar.
        QTest::newRow("six months") << int(SVAchievementGlyph::sixMonths)
                                    << QList<QPointF>{
                                           {43 + 0.85 * 14, 48}, {43, 48 + 0.73 * 27}, {57, 48 + 0.75 * 27}};
        // The star of the trophy: the tip straight up, the next outer vertex 36° on, the inner between.
        const qreal outer = -18 * M_PI / 180, inner = -54 * M_PI / 180;
        // Angles grow clockwise because y points down. The tip is at -90°, the inner vertex at
        // -54° and the next outer one at -18°, which gives about (52.65, 31.36) and (59.51,
        // 31.91). The last point mirrors the outer one at x 50.
        QTest::newRow("star") << int(SVAchievementGlyph::featured1)
                              << QList<QPointF>{{50, 25},
                                                {50 + 10 * std::cos(outer), 35 + 10 * std::sin(outer)},
                                                {50 + 4.5 * std::cos(inner), 35 + 4.5 * std::sin(inner)},
                                                {50 - 10 * std::cos(outer), 35 + 10 * std::sin(outer)}};
    }
    void digitRowsAreCentred() {
        QFETCH(int, glyph);
        QFETCH(QList<QPointF>, points);
        // Finding the points proves their place, not the order or the lines that join them.
        const QPainterPath path = makePath(static_cast<SVAchievementGlyph>(glyph));
        for (const QPointF& point : points)
            QVERIFY2(badgePathHasPoint(path, point),
                     qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    }

    void zeroFillsItsCell() {
        // Digits are drawn in a unit square and scaled to their cell, so a zero that fills the
        // square shows the exact edges of the cell. Characters without a drawing, the digit 4
        // among them, give an empty path.
        const QRectF zero = achievementDigitPath(u'0').boundingRect();
        QCOMPARE(zero, QRectF(0, 0, 1, 1));
        QVERIFY(achievementDigitPath(u'4').isEmpty());
        QVERIFY(achievementDigitPath(u'x').isEmpty());
    }

    // A glyph shrunk to a speck would also lie inside the space, hence the check on its width.
    void everyGlyphStaysInTheDesignSpace() {
        for (int i = 0; i < kAchievementGlyphCount; ++i) {
            const QRectF bounds = makePath(static_cast<SVAchievementGlyph>(i)).boundingRect();
            QVERIFY2(QRectF(0, 0, 100, 100).contains(bounds), qPrintable(QString::number(i)));
            QVERIFY(bounds.width() > 40);
        }
    }

    void aWideRectangleStretchesTheGlyph() {
        // Each axis is scaled on its own: x by 200 / 100 = 2 and y by 1, then moved by (10, 20).
        // The door's x 7 to 93 becomes 24 to 196, and its y 14 to 88 becomes 34 to 108.
        const QPainterPath fitted =
            SVAchievementLineShape{SVAchievementGlyph::welcome}.path(QRectF(10, 20, 200, 100));
        // The welcome door runs from x 7 to 93 and y 14 to 88 in the design space.
        QCOMPARE(fitted.boundingRect(), QRectF(10 + 7 * 2, 20 + 14, 86 * 2, 74));
        QVERIFY(badgePathHasPoint(fitted, QPointF(10 + 93 * 2, 20 + 51)));
    }

    // The side equals the diameter up to 86 and stays there. The inset is 0.19 of the side: 64
    // gives 12.16 and 86 gives 16.34, so 120 has the same inset as 86.
    void sideAndInsetFollowTheCap_data() {
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("inset");
        QTest::newRow("64") << qreal(64) << qreal(64) << qreal(12.16);
        QTest::newRow("86") << qreal(86) << qreal(86) << qreal(16.34);
        QTest::newRow("120") << qreal(120) << qreal(86) << qreal(16.34);
    }
    void sideAndInsetFollowTheCap() {
        QFETCH(qreal, diameter);
        QFETCH(qreal, side);
        QFETCH(qreal, inset);
        QCOMPARE(SVAchievementIcon::side(diameter), side);
        const QRectF glyph = SVAchievementIcon::glyphRect(side);
        // qFuzzyCompare is relative and unfit for comparing with zero; these values are well above
        // it.
        QVERIFY(qFuzzyCompare(glyph.left(), inset));
        QVERIFY(qFuzzyCompare(glyph.width(), side - 2 * inset));
        SVAchievementIcon icon(QStringLiteral("welcome"), true, diameter);
        // The widget is a square of whole pixels, rounded up like the test images.
        QCOMPARE(icon.size(), QSize(qCeil(side), qCeil(side)));
        QCOMPARE(icon.sizeHint(), icon.size());
    }

    // Both badges are locked and of one size, so the glyph is the only thing that can differ.
    void anUnknownKeyDrawsTheRingOnly() {
        const QImage unknown = badgeImage(QStringLiteral("approved_5"), false, 64);
        const QImage medal = badgeImage(QStringLiteral("approved_1"), false, 64);
        // Identical ring, and nothing at all inside the glyph's square.
        const QRect glyphArea = SVAchievementIcon::glyphRect(64).toAlignedRect();
        const QRect difference = badgeDifference(unknown, medal);
        QVERIFY(!difference.isEmpty());
        // Two pixels of margin leave room for stroke width and antialiasing at the edge of the
        // glyph's square.
        QVERIFY(glyphArea.adjusted(-2, -2, 2, 2).contains(difference));
        for (int y = glyphArea.top(); y <= glyphArea.bottom(); ++y)
            for (int x = glyphArea.left(); x <= glyphArea.right(); ++x)
                QCOMPARE(qAlpha(unknown.pixel(x, y)), 0);
        QVERIFY(qAlpha(unknown.pixel(32, 0)) > 0); // the ring, inside the frame at the top
    }

    // The badge is painted in black on a transparent image, so fading shows up as lower alpha.
    void lockingFadesOnlyTheGlyph() {
        const QImage unlocked = badgeImage(QStringLiteral("hot_10"), true, 64);
        const QImage locked = badgeImage(QStringLiteral("hot_10"), false, 64);
        const QRect difference = badgeDifference(unlocked, locked);
        QVERIFY(!difference.isEmpty());
        QVERIFY(SVAchievementIcon::glyphRect(64).toAlignedRect().adjusted(-2, -2, 2, 2).contains(difference));
        // Where both draw the glyph, the locked one is lighter.
        int darker = 0;
        // Counts pixels that are more opaque when unlocked. Asking for more than 20 keeps a few
        // stray edge pixels from passing the test.
        for (int y = difference.top(); y <= difference.bottom(); ++y)
            for (int x = difference.left(); x <= difference.right(); ++x)
                darker += qAlpha(unlocked.pixel(x, y)) > qAlpha(locked.pixel(x, y));
        QVERIFY(darker > 20);
    }

    // "none" isn't a key, which leaves the ring alone. It must reach the top row and the last
    // column, 63, without being cut to a faint trace, while the corner and the centre stay empty.
    void theRingStaysInsideTheFrame() {
        const QImage ring = badgeImage(QStringLiteral("none"), true, 64);
        QVERIFY(qAlpha(ring.pixel(32, 0)) > 100);
        QVERIFY(qAlpha(ring.pixel(63, 32)) > 100);
        QCOMPARE(qAlpha(ring.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(ring.pixel(32, 32)), 0);
    }
};

SKYVANE_TEST_MAIN(TestAchievementBadge)
#include "tst_achievementbadge.moc"
