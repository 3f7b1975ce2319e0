#include "app/SkyvaneStyle.h"

#include "app/SVReducedMotionBoundary.h"
#include "ui/MessageBoxSizing.h"

#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace skyvane {

namespace {

// Fusion outlines check boxes and radio buttons in the window colour made darker, which on our
// dark palette is black on near black. The text colour, softened, reads on both palettes.
QColor indicatorOutline(const QPalette& palette, bool enabled) {
    QColor outline = palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    outline.setAlphaF(enabled ? 0.55f : 0.3f);
    return outline;
}

} // namespace

SkyvaneStyle::SkyvaneStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void SkyvaneStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QMessageBox*>(widget))
        keepMessageBoxTitleWhole(box);
}

int SkyvaneStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    if (hint == SH_Widget_Animation_Duration && SVReducedMotionBoundary::shared().reduceMotion())
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int SkyvaneStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ToolBarIconSize)
        return 18;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void SkyvaneStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorRadioButton: {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(indicatorOutline(option->palette, option->state & State_Enabled), 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRoundedRect(box, 1.5, 1.5);
        painter->restore();
        return;
    }
    case PE_FrameFocusRect: {
        // Fusion's own frame is a faint tint; ours is the highlight colour, as a ring, and only
        // where the keyboard moved the focus (a click shows none).
        if (!(option->state & State_KeyboardFocusChange))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace skyvane
