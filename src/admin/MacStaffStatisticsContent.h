#pragma once

#include "review/AdminRecords.h"

#include <QWidget>

#include <optional>

namespace skyvane {

// The staff member's review statistics under the forecast. Stands in until its feature is
// built: it takes the statistics hub reply and shows nothing yet.
class MacStaffStatisticsContent : public QWidget {
    Q_OBJECT
public:
    explicit MacStaffStatisticsContent(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("staffStatistics"));
    }
    void setHub(std::optional<AdminStatsHubResponse> hub) { hub_ = std::move(hub); }
    const std::optional<AdminStatsHubResponse>& hub() const { return hub_; }

private:
    std::optional<AdminStatsHubResponse> hub_;
};

} // namespace skyvane
