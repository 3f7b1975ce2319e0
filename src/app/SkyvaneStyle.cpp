#include "app/SkyvaneStyle.h"

#include "app/SVReducedMotionBoundary.h"
#include "ui/MessageBoxSizing.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>
#include <optional>

namespace skyvane {

namespace {

// Fusion outlines check boxes and radio buttons in the window colour made darker, which on our
// dark palette is black on near black. The text colour, softened, reads on both palettes.
QColor indicatorOutline(const QPalette& palette, bool enabled) {
    QColor outline = palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    outline.setAlphaF(enabled ? 0.55f : 0.3f);
    return outline;
}

// An icon of a few PNG files in the resources, read the first time it is drawn or measured.
class LazyPngIconEngine : public QIconEngine {
public:
    explicit LazyPngIconEngine(QStringList files) : files_(std::move(files)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return loaded().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new LazyPngIconEngine(*this); }

private:
    const QIcon& loaded() {
        if (!icon_) {
            QIcon icon;
            for (const QString& file : files_) {
                QImageReader reader(file, "png");
                // Even a named format is first offered to every plugin unless detection is off.
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull())
                    icon.addPixmap(QPixmap::fromImage(image));
            }
            icon_ = icon;
        }
        return *icon_;
    }

    QStringList files_;
    std::optional<QIcon> icon_;
};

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

QIcon SkyvaneStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    // Every menu bar asks for its overflow arrows as it is made, and Qt's own loading of them
    // loads every image plugin (TIFF, WebP, MNG and their libraries) to ask about the file: on
    // the way to the first window. The arrows are Qt's own PNG files, read as PNG alone, and only
    // when a menu bar first overflows and draws them.
    const bool horizontal = icon == SP_ToolBarHorizontalExtensionButton;
    if (horizontal || icon == SP_ToolBarVerticalExtensionButton) {
        const bool rtl = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
        const QString stem =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-") +
            (horizontal ? (rtl ? QStringLiteral("h-rtl-") : QStringLiteral("h-")) : QStringLiteral("v-"));
        const std::array<int, 3> sizes = horizontal ? std::array{8, 16, 32} : std::array{5, 10, 20};
        QStringList files;
        for (const int size : sizes)
            files.append(stem + QString::number(size) + QStringLiteral(".png"));
        return QIcon(new LazyPngIconEngine(std::move(files)));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace skyvane
