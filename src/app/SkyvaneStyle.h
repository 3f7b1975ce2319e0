#pragma once

#include <QProxyStyle>

namespace skyvane {

// Fusion with our metrics, no animations while reduced motion is on, message boxes wide enough
// for their titles, box and radio outlines that read in both palettes, and a focus frame that
// shows where the keyboard is on every control that takes it.
class SkyvaneStyle : public QProxyStyle {
    Q_OBJECT
public:
    SkyvaneStyle();

    using QProxyStyle::polish;
    void polish(QWidget* widget) override;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace skyvane
