#pragma once

#include "community/SVAchievementGlyph.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace skyvane {

// An achievement's badge: a thin ring with the key's glyph inside, the glyph faded while the
// achievement is locked. It takes the foreground colour of wherever it is shown, so light and dark
// appearances follow, and is hidden from accessibility: the control around it carries the label.
class SVAchievementIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kLargestSide = 86;
    static constexpr qreal kRingWidth = 1.4;
    static constexpr qreal kGlyphWidth = 1.5;
    static constexpr qreal kGlyphInset = 0.19;
    static constexpr qreal kLockedGlyphOpacity = 0.45;

    SVAchievementIcon(QString achievementID, bool unlocked, qreal diameter, QWidget* parent = nullptr);

    const QString& achievementID() const { return achievementID_; }
    bool unlocked() const { return unlocked_; }
    qreal diameter() const { return diameter_; }
    std::optional<SVAchievementGlyph> glyph() const { return glyph_; }

    // The badge's side: the requested diameter, at most 86.
    static qreal side(qreal diameter);
    // The square the glyph's design space fills within a badge of that side.
    static QRectF glyphRect(qreal side);
    // Draws the badge into the square at `origin` in `colour`.
    static void paintBadge(QPainter& painter, const QPointF& origin, qreal side,
                           std::optional<SVAchievementGlyph> glyph, bool unlocked, const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString achievementID_;
    bool unlocked_;
    qreal diameter_;
    std::optional<SVAchievementGlyph> glyph_;
};

} // namespace skyvane
