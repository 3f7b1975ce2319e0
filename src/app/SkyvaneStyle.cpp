#include "app/SkyvaneStyle.h"

#include "app/SVReducedMotionBoundary.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>

namespace skyvane {

SkyvaneStyle::SkyvaneStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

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

QIcon SkyvaneStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    // Every menu bar asks for its overflow arrows as it is made, and Qt's own loading of them
    // loads every image plugin (TIFF, WebP, MNG and their libraries) to ask about the file: on
    // the way to the first window. The arrows are Qt's own PNG files, read as PNG alone.
    const bool horizontal = icon == SP_ToolBarHorizontalExtensionButton;
    if (horizontal || icon == SP_ToolBarVerticalExtensionButton) {
        const bool rtl = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
        const QString stem =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-") +
            (horizontal ? (rtl ? QStringLiteral("h-rtl-") : QStringLiteral("h-")) : QStringLiteral("v-"));
        const std::array<int, 3> sizes = horizontal ? std::array{8, 16, 32} : std::array{5, 10, 20};
        QIcon arrows;
        for (const int size : sizes) {
            QImageReader reader(stem + QString::number(size) + QStringLiteral(".png"), "png");
            // Even a named format is first offered to every plugin unless detection is off.
            reader.setAutoDetectImageFormat(false);
            const QImage arrow = reader.read();
            if (!arrow.isNull())
                arrows.addPixmap(QPixmap::fromImage(arrow));
        }
        if (!arrows.isNull())
            return arrows;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace skyvane
