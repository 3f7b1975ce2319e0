#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// Staff statistics and forecast. Stands in until its feature is built: shows its title.
class SVStaffDataView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit SVStaffDataView(qint64 userID, bool isAdmin, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("数据"), QStringLiteral("chart.xyaxis.line"), parent),
          userID_(userID), isAdmin_(isAdmin) {}
    qint64 userID() const { return userID_; }
    bool isAdmin() const { return isAdmin_; }

private:
    qint64 userID_;
    bool isAdmin_;
};

} // namespace skyvane
