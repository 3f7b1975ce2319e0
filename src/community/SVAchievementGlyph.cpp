/*
 * Maps achievement keys to glyphs and back through one table, and builds each glyph as a line
 * path. makePath() composes the picture in 100-unit coordinates with small helpers that append
 * subpaths to the path they are given. Digits start in a unit box and are scaled into place, and
 * SVAchievementLineShape maps the finished path into the caller's rectangle.
 */
#include "community/SVAchievementGlyph.h"

#include <QPointF>
#include <QTransform>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace skyvane {

namespace {

// The array length comes from kAchievementGlyphCount: a surplus row does not compile, but a
// missing one leaves a zeroed row, the first glyph with a null key. A new glyph needs the
// enumerator, the count, a row here and a case in makePath().
constexpr std::array<std::pair<SVAchievementGlyph, const char*>, kAchievementGlyphCount> kGlyphKeys{{
    {SVAchievementGlyph::welcome, "welcome"},
    {SVAchievementGlyph::firstUpload, "first_upload"},
    {SVAchievementGlyph::approved1, "approved_1"},
    {SVAchievementGlyph::approved10, "approved_10"},
    {SVAchievementGlyph::appeal1, "appeal_1"},
    {SVAchievementGlyph::featured1, "featured_1"},
    {SVAchievementGlyph::approved30, "approved_30"},
    {SVAchievementGlyph::hot10, "hot_10"},
    {SVAchievementGlyph::friends10, "friends_10"},
    {SVAchievementGlyph::activity1, "activity_1"},
    {SVAchievementGlyph::daily5, "daily_5"},
    {SVAchievementGlyph::approved50, "approved_50"},
    {SVAchievementGlyph::approved100, "approved_100"},
    {SVAchievementGlyph::approved200, "approved_200"},
    {SVAchievementGlyph::approved300, "approved_300"},
    {SVAchievementGlyph::sixMonths, "six_months"},
}};

// The drawing primitives of the design space.
void glyphPolyline(QPainterPath& path, std::initializer_list<QPointF> points, bool closed = false) {
    // The list must hold at least one point. The moveTo begins a new subpath, and an open line
    // leaves the current position at its last point, so a caller can carry on from there with a
    // curve.
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    if (closed)
        path.closeSubpath();
}

void glyphCheckMark(QPainterPath& path, qreal x, qreal y, qreal s) {
    // x and y are the top left of a box of side s. With 57, 53, 18 the tick runs from (57, 62)
    // down to (63.3, 68.3) and up to (75, 53).
    glyphPolyline(path, {{x, y + 0.5 * s}, {x + 0.35 * s, y + 0.85 * s}, {x + s, y}});
}

void glyphStar(QPainterPath& path, qreal cx, qreal cy, qreal radius) {
    // Ten corners, 36 degrees apart, alternate between tips and notches. The start at -90 degrees
    // points up because y grows downward; with radius 10 the first tip lies 10 above the centre
    // and the next notch 4.5 from it.
    for (int k = 0; k < 10; ++k) {
        const qreal angle = (-90.0 + k * 36.0) * std::numbers::pi / 180.0;
        const qreal distance = k % 2 == 0 ? radius : 0.45 * radius;
        const QPointF vertex(cx + distance * std::cos(angle), cy + distance * std::sin(angle));
        if (k == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    path.closeSubpath();
}

void glyphDigit(QPainterPath& path, QChar character, qreal width, qreal height, qreal dx, qreal dy) {
    QTransform placement;
    // QTransform applies the later call first, so the unit digit is scaled and then moved. For the
    // 5 of daily5 the corner (1, 1) becomes (18, 25) and lands on (46, 73); the other order would
    // scale the offset as well.
    placement.translate(dx, dy);
    placement.scale(width, height);
    path.addPath(placement.map(achievementDigitPath(character)));
}

// Digits 14 wide and 6 apart, centred across the space.
void glyphDigitRow(QPainterPath& path, const QString& text, qreal top, qreal height) {
    const qsizetype n = text.size();
    // Three digits take 3 * 14 + 2 * 6 = 54 units, so the row starts at 23 and its digits stand at
    // 23, 43 and 63. One digit starts at 43.
    const qreal left = (100.0 - (14.0 * n + 6.0 * (n - 1))) / 2.0;
    for (qsizetype i = 0; i < n; ++i)
        glyphDigit(path, text.at(i), 14, height, left + 20.0 * i, top);
}

void glyphCalendar(QPainterPath& path) {
    // The header line at 38 leaves the area down to 86 free for what the callers add.
    path.addRoundedRect(QRectF(14, 20, 72, 66), 6, 6);
    glyphPolyline(path, {{14, 38}, {86, 38}});
    glyphPolyline(path, {{31, 12}, {31, 28}});
    glyphPolyline(path, {{69, 12}, {69, 28}});
}

void glyphMedal(QPainterPath& path, const QString& number) {
    // Nothing is filled, so a ribbon running behind the disc would show through. Both ribbons
    // therefore start about on its rim, (29, 66) being 34.2 from the centre (50, 39) with a radius
    // of 34, and meet at its lowest point (50, 73).
    glyphPolyline(path, {{29, 66}, {22, 92}, {36, 85}, {45, 96}, {50, 73}});
    glyphPolyline(path, {{71, 66}, {78, 92}, {64, 85}, {55, 96}, {50, 73}});
    path.addEllipse(QRectF(16, 5, 68, 68));
    glyphDigitRow(path, number, 25, 27);
}

// Covers just the glyphs that makePath() draws as medals; others get an empty string, which would
// leave the disc blank.
QString medalNumber(SVAchievementGlyph glyph) {
    switch (glyph) {
    case SVAchievementGlyph::approved1:
        return QStringLiteral("1");
    case SVAchievementGlyph::approved10:
        return QStringLiteral("10");
    case SVAchievementGlyph::approved30:
        return QStringLiteral("30");
    case SVAchievementGlyph::approved50:
        return QStringLiteral("50");
    case SVAchievementGlyph::approved100:
        return QStringLiteral("100");
    case SVAchievementGlyph::approved200:
        return QStringLiteral("200");
    case SVAchievementGlyph::approved300:
        return QStringLiteral("300");
    default:
        return {};
    }
}

} // namespace

QString rawValue(SVAchievementGlyph glyph) {
    for (const auto& [value, key] : kGlyphKeys)
        if (value == glyph)
            return QString::fromLatin1(key);
    return {};
}

std::optional<SVAchievementGlyph> achievementGlyph(const QString& key) {
    for (const auto& [value, raw] : kGlyphKeys)
        if (key == QLatin1String(raw))
            return value;
    return std::nullopt;
}

QPainterPath achievementDigitPath(QChar character) {
    QPainterPath path;
    switch (character.unicode()) {
    case u'0':
        // The radii are in unit-box terms and stretch with the digit: at 14 by 27 they become
        // about 6 and 6.75, close to round corners.
        path.addRoundedRect(QRectF(0, 0, 1, 1), 0.43, 0.25);
        break;
    case u'1':
        path.moveTo(0.28, 0.12);
        path.lineTo(0.58, 0);
        path.lineTo(0.58, 1);
        break;
    case u'2':
        path.moveTo(0, 0.13);
        path.cubicTo(0, -0.09, 1, -0.09, 1, 0.24);
        path.cubicTo(1, 0.51, 0, 0.59, 0, 0.83);
        path.lineTo(0, 1);
        path.lineTo(1, 1);
        break;
    case u'3':
        path.moveTo(0, 0);
        path.lineTo(0.61, 0);
        // The control points at 1.13 lie outside the box, but the curve does not reach them:
        // halfway along, x is (0.61 + 6 * 1.13 + 0.6) / 8, about 1.0, the right edge.
        path.cubicTo(1.13, 0, 1.13, 0.48, 0.6, 0.48);
        path.lineTo(0.27, 0.48);
        // Goes back over the middle bar so that the lower bowl continues the same subpath and the
        // stroke has no break.
        path.lineTo(0.6, 0.48);
        path.cubicTo(1.16, 0.48, 1.16, 1, 0.61, 1);
        path.lineTo(0, 1);
        break;
    case u'5':
        path.moveTo(1, 0);
        path.lineTo(0, 0);
        path.lineTo(0, 0.47);
        path.lineTo(0.59, 0.47);
        path.cubicTo(1.16, 0.47, 1.16, 1, 0.6, 1);
        path.lineTo(0, 1);
        break;
    case u'6':
        path.moveTo(0.85, 0);
        path.cubicTo(0.37, 0.2, 0, 0.5, 0, 0.73);
        path.cubicTo(0, 1.12, 1, 1.12, 1, 0.75);
        path.cubicTo(1, 0.4, 0.07, 0.4, 0.03, 0.71);
        break;
    // A character without a shape, such as 4, gives an empty path, and in a digit row its place
    // stays blank.
    default:
        break;
    }
    return path;
}

QPainterPath makePath(SVAchievementGlyph glyph) {
    QPainterPath path;
    // Without a default, the compiler can warn when an enumerator has no case.
    switch (glyph) {
    case SVAchievementGlyph::welcome:
        glyphPolyline(path, {{20, 88}, {20, 14}, {67, 14}, {67, 88}});
        glyphPolyline(path, {{20, 14}, {48, 25}, {48, 88}, {20, 88}});
        glyphPolyline(path, {{7, 88}, {80, 88}});
        glyphPolyline(path, {{93, 51}, {60, 51}});
        glyphPolyline(path, {{71, 40}, {60, 51}, {71, 62}});
        glyphPolyline(path, {{39, 53}, {39, 59}});
        break;
    case SVAchievementGlyph::firstUpload:
        path.addRoundedRect(QRectF(9, 30, 67, 56), 6, 6);
        path.addEllipse(QRectF(20, 42, 10, 10));
        glyphPolyline(path, {{17, 75}, {35, 57}, {48, 69}, {57, 59}, {68, 70}});
        glyphPolyline(path, {{76, 55}, {76, 9}});
        glyphPolyline(path, {{62, 23}, {76, 9}, {90, 23}});
        break;
    case SVAchievementGlyph::approved1:
    case SVAchievementGlyph::approved10:
    case SVAchievementGlyph::approved30:
    case SVAchievementGlyph::approved50:
    case SVAchievementGlyph::approved100:
    case SVAchievementGlyph::approved200:
    case SVAchievementGlyph::approved300:
        glyphMedal(path, medalNumber(glyph));
        break;
    case SVAchievementGlyph::appeal1:
        glyphPolyline(path, {{50, 12}, {50, 84}});
        glyphPolyline(path, {{18, 28}, {82, 28}});
        glyphPolyline(path, {{31, 86}, {69, 86}});
        glyphPolyline(path, {{24, 28}, {10, 56}, {38, 56}, {24, 28}});
        glyphPolyline(path, {{76, 28}, {62, 56}, {90, 56}, {76, 28}});
        // The bowl hangs between the lower corners of the pan's triangle. The control point at 77
        // pulls the middle of the curve down to 66.5.
        path.moveTo(10, 56);
        path.quadTo(24, 77, 38, 56);
        path.moveTo(62, 56);
        path.quadTo(76, 77, 90, 56);
        break;
    case SVAchievementGlyph::featured1:
        path.moveTo(25, 15);
        path.lineTo(75, 15);
        path.lineTo(71, 45);
        path.cubicTo(68, 72, 32, 72, 29, 45);
        path.closeSubpath();
        glyphPolyline(path, {{25, 24}, {12, 24}, {12, 35}});
        // Continues from (12, 35), where the polyline above ended, so the handle is one unbroken
        // stroke; a moveTo in between would split it.
        path.quadTo(12, 51, 31, 53);
        glyphPolyline(path, {{75, 24}, {88, 24}, {88, 35}});
        path.quadTo(88, 51, 69, 53);
        glyphPolyline(path, {{50, 65}, {50, 82}});
        glyphPolyline(path, {{32, 88}, {32, 82}, {68, 82}, {68, 88}}, true);
        glyphStar(path, 50, 35, 10);
        break;
    case SVAchievementGlyph::hot10:
        path.moveTo(52, 8);
        path.cubicTo(54, 28, 25, 34, 40, 51);
        path.quadTo(26, 49, 24, 36);
        path.cubicTo(1, 65, 23, 92, 51, 91);
        path.cubicTo(84, 92, 96, 61, 77, 35);
        path.quadTo(78, 44, 66, 47);
        path.quadTo(74, 27, 52, 8);
        // The curve is already back at (52, 8), so closing adds no visible line but gives the tip
        // a join instead of two caps.
        path.closeSubpath();
        path.moveTo(51, 60);
        path.cubicTo(28, 79, 40, 91, 51, 90);
        path.cubicTo(69, 91, 69, 77, 51, 60);
        break;
    case SVAchievementGlyph::friends10:
        path.addEllipse(QRectF(21, 17, 25, 25));
        path.addEllipse(QRectF(59, 22, 22, 22));
        path.moveTo(10, 82);
        path.lineTo(10, 72);
        path.cubicTo(10, 44, 57, 44, 57, 72);
        path.lineTo(57, 82);
        path.closeSubpath();
        path.moveTo(62, 55);
        path.cubicTo(78, 50, 91, 57, 91, 73);
        glyphPolyline(path, {{91, 73}, {91, 82}, {69, 82}});
        break;
    case SVAchievementGlyph::activity1:
        glyphCalendar(path);
        glyphPolyline(path, {{42, 74}, {42, 47}, {65, 47}, {61, 56}, {65, 65}, {42, 65}});
        break;
    case SVAchievementGlyph::daily5:
        glyphCalendar(path);
        // The 5 spans x 28 to 46 and the tick 57 to 75, side by side below the header line.
        glyphDigit(path, u'5', 18, 25, 28, 48);
        glyphCheckMark(path, 57, 53, 18);
        break;
    case SVAchievementGlyph::sixMonths:
        glyphCalendar(path);
        glyphDigitRow(path, QStringLiteral("6"), 48, 27);
        break;
    }
    return path;
}

QPainterPath SVAchievementLineShape::path(const QRectF& rect) const {
    // Maps the points rather than scaling the painter, so the caller's pen width stays the same at
    // every size. The design centre (50, 50) lands on the centre of rect.
    QTransform fit;
    fit.translate(rect.left(), rect.top());
    fit.scale(rect.width() / 100.0, rect.height() / 100.0);
    return fit.map(makePath(glyph));
}

} // namespace skyvane
