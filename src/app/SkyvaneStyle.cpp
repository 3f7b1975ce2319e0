#include "app/SkyvaneStyle.h"

#include "app/SVReducedMotionBoundary.h"
#include "ui/MessageBoxSizing.h"

#include <QMessageBox>
#include <QStyleFactory>

namespace skyvane {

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

} // namespace skyvane
