#pragma once

// The main window's "数据" page for staff: the activity forecast, the shared inline error line with
// "重试" when the forecast could not be loaded (a forecast shown before stays above it), and the
// staff member's review statistics. One load asks for
// the forecast and the statistics hub side by side; the newest load alone is applied, and the
// page loads again 60 s after each load ends while it is shown.

#include "admin/SVStaffForecast.h"
#include "net/CancellationToken.h"
#include "review/AdminRecords.h"

#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;

namespace skyvane {

class KeyedLoad;
class MacErrorView;
class MacStaffStatisticsContent;
class SVStaffForecastPanel;

class SVStaffDataView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kReloadIntervalMs = 60'000;

    SVStaffDataView(qint64 userID, bool isAdmin, QWidget* parent = nullptr);
    ~SVStaffDataView() override;

    qint64 userID() const { return userID_; }
    bool isAdmin() const { return isAdmin_; }
    const std::optional<SVStaffForecastResponse>& forecast() const { return forecast_; }
    const std::optional<AdminStatsHubResponse>& hub() const { return hub_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    // One load of both replies; never throws, every outcome lands in the state above.
    QCoro::Task<void> load(CancellationToken cancel = {});
    // Starts a load and does not wait for it ("重试").
    void retry();

    QAction* refreshAction() const { return refresh_; }
    SVStaffForecastPanel* panel() const { return panel_; }
    MacStaffStatisticsContent* statistics() const { return statistics_; }
    QWidget* progressIndicator() const { return progress_; }
    // The last forecast failure with "重试"; hidden once a forecast loads.
    MacErrorView* errorView() const { return error_; }

Q_SIGNALS:
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> pageTask(CancellationToken cancel);
    void render();
    void retranslate();

    const qint64 userID_;
    const bool isAdmin_;
    std::optional<SVStaffForecastResponse> forecast_;
    std::optional<AdminStatsHubResponse> hub_;
    bool loading_ = false;
    std::optional<QString> errorMessage_;
    QUuid generation_ = QUuid::createUuid();

    CancellationSource lifetime_;
    KeyedLoad* pageLoad_ = nullptr;
    QAction* refresh_;
    SVStaffForecastPanel* panel_ = nullptr;
    QWidget* panelHost_;
    QWidget* progress_;
    MacErrorView* error_;
    MacStaffStatisticsContent* statistics_;
};

} // namespace skyvane
