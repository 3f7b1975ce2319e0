#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The staff console. Stands in until its feature is built: shows its title.
class MacAdminHub : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacAdminHub(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("管理后台"), QStringLiteral("rectangle.split.2x1"),
                                    parent) {}
};

} // namespace skyvane
