#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// Login devices and password change. Stands in until its feature is built: shows its title.
class MacSecurityView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacSecurityView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("登录与安全"), QStringLiteral("lock.shield"), parent) {}
};

} // namespace skyvane
