#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The member's created, joined and applied activities. Stands in until its feature is built: shows its title.
class MacMyActivities : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacMyActivities(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("我的活动"), QStringLiteral("calendar"), parent) {}
};

} // namespace skyvane
