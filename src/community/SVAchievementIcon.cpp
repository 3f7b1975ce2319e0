/*
 * Paints an achievement badge, a ring with an optional glyph, in a widget of fixed size that
 * screen readers are told to skip. The constructor looks up the glyph once and installs an
 * accessibility factory shared by the whole process. paintEvent() centres the badge and leaves the
 * drawing to the static paintBadge(), which works with any painter.
 */
#include "community/SVAchievementIcon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

// Screen readers skip the badge: its tile already says which achievement it is and whether it is
// unlocked, and a drawing has nothing more to tell.
class HiddenBadgeAccessible : public QAccessibleWidget {
public:
    explicit HiddenBadgeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// The string has to match the class's qualified name; after a rename or a move the badge would
// show up for screen readers. Null leaves other objects to the remaining factories.
QAccessibleInterface* hiddenBadgeFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skyvane::SVAchievementIcon") && object && object->isWidgetType())
        return new HiddenBadgeAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installHiddenBadgeFactory() {
    // The static initializer runs once, so many badges still install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenBadgeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// glyph_ reads the member, not the moved-from parameter, which relies on achievementID_ being
// declared before it.
SVAchievementIcon::SVAchievementIcon(QString achievementID, bool unlocked, qreal diameter, QWidget* parent)
    : QWidget(parent), achievementID_(std::move(achievementID)), unlocked_(unlocked), diameter_(diameter),
      glyph_(achievementGlyph(achievementID_)) {
    installHiddenBadgeFactory();
    // Rounded up so the badge is not clipped: a side of 40.5 gives 41 pixels, with 0.25 left free
    // around it.
    const int pixels = static_cast<int>(std::ceil(side(diameter_)));
    setFixedSize(pixels, pixels);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

qreal SVAchievementIcon::side(qreal diameter) {
    // A diameter of 100 gives 86, and a negative one gives 0.
    return std::max<qreal>(0, std::min(diameter, kLargestSide));
}

QRectF SVAchievementIcon::glyphRect(qreal side) {
    // For a side of 86 the inset is 16.34 and the glyph square 53.32 wide.
    const qreal inset = kGlyphInset * side;
    return {inset, inset, side - 2 * inset, side - 2 * inset};
}

void SVAchievementIcon::paintBadge(QPainter& painter, const QPointF& origin, qreal side,
                                   std::optional<SVAchievementGlyph> glyph, bool unlocked,
                                   const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    painter.setBrush(Qt::NoBrush);

    // The ring is stroked inside the frame: its centre line runs half a line width in.
    QPen ring(colour, kRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    const qreal half = kRingWidth / 2;
    painter.drawEllipse(QRectF(half, half, side - kRingWidth, side - kRingWidth));

    if (glyph) {
        QPen line(colour, kGlyphWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        line.setMiterLimit(10);
        painter.setPen(line);
        // Set after the ring is drawn, so locking fades the glyph alone.
        painter.setOpacity(unlocked ? 1.0 : kLockedGlyphOpacity);
        painter.drawPath(SVAchievementLineShape{*glyph}.path(glyphRect(side)));
    }
    painter.restore();
}

QSize SVAchievementIcon::sizeHint() const {
    return size();
}

void SVAchievementIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal s = side(diameter_);
    // Centred in the whole pixels of the widget.
    const QPointF origin((width() - s) / 2, (height() - s) / 2);
    paintBadge(painter, origin, s, glyph_, unlocked_, palette().color(foregroundRole()));
}

} // namespace skyvane
