#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The activity list page. Stands in until its feature is built: shows its title.
class MacActivitiesView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacActivitiesView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("活动"), QStringLiteral("person.3"), parent) {}
};

} // namespace skyvane
