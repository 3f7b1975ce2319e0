#pragma once

// The translucent rounded surface that the campaign, the official group and the review team draw
// their cards and buttons on: a pale panel over the window colour with a hairline edge. A widget
// gets it through MacGlass::apply, which paints the surface under the widget's own painting.

#include <QAbstractButton>
#include <QObject>
#include <QPainterPath>
#include <QPalette>

class QPainter;

namespace skyvane {

// The outline the surface fills.
struct GlassShape {
    enum class Kind { RoundedRectangle, Capsule, Circle };
    Kind kind = Kind::RoundedRectangle;
    qreal cornerRadius = 0; // rounded rectangles only

    static GlassShape roundedRectangle(qreal cornerRadius) { return {Kind::RoundedRectangle, cornerRadius}; }
    static GlassShape capsule() { return {Kind::Capsule, 0}; }
    static GlassShape circle() { return {Kind::Circle, 0}; }

    // The outline within `rect`: a circle is the largest one centred in it.
    QPainterPath path(const QRectF& rect) const;
};

// How an interactive surface answers the pointer: lighter under it, darker while pressed.
enum class GlassPhase { Resting, Hovered, Pressed, Disabled };

// What shows through the surface: the page under it, or nothing. A surface over other content (a
// sheet's card, a button floating over a page that scrolls) is opaque: it lies on the palette's
// window colour, so nothing beneath reads through it.
enum class GlassBacking { Translucent, Opaque };

void paintGlass(QPainter& painter, const QRectF& rect, const GlassShape& shape, const QPalette& palette,
                GlassPhase phase, GlassBacking backing = GlassBacking::Translucent);

class MacGlass : public QObject {
    Q_OBJECT
public:
    // Puts the surface under `target` (replacing one it already has). The target must not fill
    // its own background. An interactive surface follows the pointer and, on a button, its press.
    static MacGlass* apply(QWidget* target, GlassShape shape, bool interactive,
                           GlassBacking backing = GlassBacking::Translucent);
    static MacGlass* of(const QWidget* target);

    const GlassShape& shape() const { return shape_; }
    bool interactive() const { return interactive_; }
    GlassBacking backing() const { return backing_; }
    GlassPhase phase() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacGlass(QWidget* target, GlassShape shape, bool interactive, GlassBacking backing);

    QWidget* target_;
    GlassShape shape_;
    bool interactive_;
    GlassBacking backing_;
};

// A button without a bezel of its own: its symbol or its text, centred, and a focus ring along its
// glass when it has one. Paired with MacGlass it is the glass button.
class MacPlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MacPlainButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The ring marks where the keyboard is; a focus given by the pointer or the page needs none.
    bool keyboardFocus_ = false;
};

} // namespace skyvane
