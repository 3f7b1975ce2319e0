#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// One activity's detail. Stands in until its feature is built: shows its title.
class MacActivityDetail : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacActivityDetail(qint64 activityID, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("活动"), QStringLiteral("person.3"), parent),
          activityID_(activityID) {}
    qint64 activityID() const { return activityID_; }

private:
    qint64 activityID_;
};

} // namespace skyvane
