#pragma once

// The badge pictures of the achievements: line art built from constant geometry in a 100 × 100
// design space (origin top left, y downward), stroked and never filled, so no image files ship.

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

namespace skyvane {

enum class SVAchievementGlyph {
    welcome,
    firstUpload,
    approved1,
    approved10,
    appeal1,
    featured1,
    approved30,
    hot10,
    friends10,
    activity1,
    daily5,
    approved50,
    approved100,
    approved200,
    approved300,
    sixMonths,
};

inline constexpr int kAchievementGlyphCount = 16;

// The achievement key of a glyph ("first_upload").
QString rawValue(SVAchievementGlyph glyph);
// The glyph of an achievement key, compared exactly (case and underscores included); none for any
// other key.
std::optional<SVAchievementGlyph> achievementGlyph(const QString& key);

// A new path with the glyph's geometry in the design space.
QPainterPath makePath(SVAchievementGlyph glyph);

// The unit path of one digit character in a 1 × 1 box; empty for characters without one.
QPainterPath achievementDigitPath(QChar character);

// One glyph fitted into any rectangle; a rectangle that is not square stretches it.
struct SVAchievementLineShape {
    SVAchievementGlyph glyph;

    QPainterPath path(const QRectF& rect) const;
};

} // namespace skyvane
