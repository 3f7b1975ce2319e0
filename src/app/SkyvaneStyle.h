#pragma once

#include <QProxyStyle>

namespace skyvane {

// Fusion with our metrics, and no animations while reduced motion is on.
class SkyvaneStyle : public QProxyStyle {
    Q_OBJECT
public:
    SkyvaneStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace skyvane
