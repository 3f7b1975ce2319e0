#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The discovery page; the main window shows only its daily aircraft. Stands in until its feature is built:
// shows its title.
class MacDiscoveryView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacDiscoveryView(bool aircraftOnly, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("每日飞机"), QStringLiteral("airplane"), parent),
          aircraftOnly_(aircraftOnly) {}
    bool aircraftOnly() const { return aircraftOnly_; }

private:
    bool aircraftOnly_;
};

} // namespace skyvane
