#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The home page. Stands in until its feature is built: shows its title.
class MacHomeView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacHomeView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("首页"), QStringLiteral("house"), parent) {}
};

} // namespace skyvane
