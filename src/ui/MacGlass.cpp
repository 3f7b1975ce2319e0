/*
 * Draws a translucent pane beneath a widget's own painting, and supplies a bezel-less button to go
 * with it. A filter object, child of its target, sees the target's events first: on a paint event
 * it draws the pane, then lets the event go on to the widget. The phase is worked out afresh at
 * each paint and stored nowhere, so pointer events need only ask for a repaint. The button looks
 * the filter up when it draws its focus ring, to borrow the outline.
 */
#include "ui/MacGlass.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kGlassButtonPadding = 12;

bool paletteIsDark(const QPalette& palette) {
    // HSL lightness runs from 0 to 255, so a window grey of 127 counts as dark and 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

// Darker windows need a brighter veil to read as a raised pane at all.
QColor glassFill(const QPalette& palette, GlassPhase phase) {
    const bool dark = paletteIsDark(palette);
    // Alpha is out of 255. On a window grey of 40 the resting veil gives 40 + 215 * 30 / 255,
    // about 65, and the hovered one about 80.
    int alpha = dark ? 30 : 150;
    QColor fill(255, 255, 255);
    switch (phase) {
    case GlassPhase::Resting:
        break;
    case GlassPhase::Hovered:
        alpha = dark ? 48 : 215;
        break;
    case GlassPhase::Pressed:
        fill = QColor(0, 0, 0);
        alpha = dark ? 70 : 26;
        break;
    case GlassPhase::Disabled:
        alpha = dark ? 14 : 80;
        break;
    }
    // Set after the switch because Pressed replaces the whole colour, alpha included.
    fill.setAlpha(alpha);
    return fill;
}

} // namespace

QPainterPath GlassShape::path(const QRectF& rect) const {
    QPainterPath outline;
    switch (kind) {
    case Kind::RoundedRectangle: {
        // A radius beyond half the shorter side is cut to it: 20 in a 100 by 30 rectangle becomes
        // 15.
        const qreal radius = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
        outline.addRoundedRect(rect, radius, radius);
        break;
    }
    case Kind::Capsule: {
        const qreal radius = std::min(rect.width(), rect.height()) / 2;
        outline.addRoundedRect(rect, radius, radius);
        break;
    }
    case Kind::Circle: {
        // In a 100 by 40 rectangle the side is 40 and the circle starts 30 in from the left.
        const qreal side = std::min(rect.width(), rect.height());
        outline.addEllipse(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side));
        break;
    }
    }
    return outline;
}

// Layers go from the bottom up: solid base if asked for, veil, sheen, edge. The caller's pen,
// brush and hints are restored at the end.
void paintGlass(QPainter& painter, const QRectF& rect, const GlassShape& shape, const QPalette& palette,
                GlassPhase phase, GlassBacking backing) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge is drawn half a pixel inside so that it stays whole at the widget's border.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath outline = shape.path(inner);
    // The veil is translucent in every phase, so only this base can hide what lies beneath. The
    // Active group keeps its colour the same when the window loses activation.
    if (backing == GlassBacking::Opaque)
        painter.fillPath(outline, palette.color(QPalette::Active, QPalette::Window));
    painter.fillPath(outline, glassFill(palette, phase));
    // A faint sheen along the top gives the pane its depth.
    QLinearGradient sheen(inner.topLeft(), inner.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, paletteIsDark(palette) ? 18 : 60));
    // Past its last stop the gradient stays at alpha 0, so the lower half is left as the veil made
    // it.
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.fillPath(outline, sheen);
    QColor edge = palette.color(QPalette::WindowText);
    edge.setAlpha(phase == GlassPhase::Disabled ? 14 : 30);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

MacGlass::MacGlass(QWidget* target, GlassShape shape, bool interactive, GlassBacking backing)
    : QObject(target), target_(target), shape_(shape), interactive_(interactive), backing_(backing) {
    setObjectName(QStringLiteral("macGlass"));
    // A filled background would also colour the corners outside the outline, leaving a round pane
    // in a square.
    target->setAutoFillBackground(false);
    if (interactive)
        target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    target->update();
}

MacGlass* MacGlass::apply(QWidget* target, GlassShape shape, bool interactive, GlassBacking backing) {
    // The old pane goes first, or both would filter the same paint events and draw twice. Pointers
    // kept from an earlier call dangle after this. The target must not be null here, though the
    // lookup accepts null.
    delete of(target);
    return new MacGlass(target, shape, interactive, backing);
}

MacGlass* MacGlass::of(const QWidget* target) {
    // Direct children only: a deeper search from a card could find the pane of a button inside it,
    // and apply would then delete that one.
    return target ? target->findChild<MacGlass*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The order of the tests is the precedence: disabled beats everything, and a press beats hovering.
GlassPhase MacGlass::phase() const {
    if (!target_->isEnabled())
        return GlassPhase::Disabled;
    if (!interactive_)
        return GlassPhase::Resting;
    if (const auto* button = qobject_cast<const QAbstractButton*>(target_); button && button->isDown())
        return GlassPhase::Pressed;
    return target_->underMouse() ? GlassPhase::Hovered : GlassPhase::Resting;
}

bool MacGlass::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        // Runs inside the target's paint event, before its own painting, so it draws underneath.
        QPainter painter(target_);
        paintGlass(painter, QRectF(target_->rect()), shape_, target_->palette(), phase(), backing_);
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
        if (interactive_)
            target_->update();
        break;
    default:
        break;
    }
    // False in every case, so the target still handles the event itself.
    return false;
}

MacPlainButton::MacPlainButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize MacPlainButton::sizeHint() const {
    const QSize content =
        text().isEmpty() ? iconSize() : fontMetrics().size(Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    // The padding counts twice across but once down: a 60 by 16 label asks for 84 by 28.
    return content + QSize(2 * kGlassButtonPadding, kGlassButtonPadding);
}

QSize MacPlainButton::minimumSizeHint() const {
    return sizeHint();
}

void MacPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    if (!icon().isNull() && text().isEmpty()) {
        const QSize size = iconSize();
        // QRect::center rounds down for even sizes, hence the added 1: in a 40 pixel wide button a
        // 16 pixel symbol starts at 19 - 8 + 1 = 12, leaving 12 on both sides.
        const QRect iconRect(area.center().x() - size.width() / 2 + 1,
                             area.center().y() - size.height() / 2 + 1, size.width(), size.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, mode);
    } else {
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(area.adjusted(kGlassButtonPadding, 0, -kGlassButtonPadding, 0),
                         Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    if (hasFocus() && keyboardFocus_) {
        // The ring follows the glass when there is one, so a round button gets a round ring.
        const MacGlass* glass = MacGlass::of(this);
        const GlassShape shape = glass ? glass->shape() : GlassShape::roundedRectangle(6);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 pixel stroke is centred 1.5 pixels in, so it covers 0.5 to 2.5 pixels inside the
        // edge and is not clipped.
        painter.drawPath(shape.path(QRectF(area).adjusted(1.5, 1.5, -1.5, -1.5)));
    }
}

void MacPlainButton::focusInEvent(QFocusEvent* event) {
    // Other reasons clear the flag, window activation among them, so coming back to the window
    // shows no ring until the keyboard moves the focus again.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void MacPlainButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace skyvane
