#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The airport map page. Stands in until its feature is built: shows its title.
class MacMapView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacMapView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("地图"), QStringLiteral("map"), parent) {}
};

} // namespace skyvane
