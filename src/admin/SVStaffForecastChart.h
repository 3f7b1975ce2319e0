#pragma once

// The chart of the forecast panel and the backtest card, drawn by the charts module
// (admin/StaffChartsModule.h); "加载失败" in its place when the module cannot load.

#include "admin/StaffChartFrame.h"

#include <QList>

class QScrollBar;

namespace skyvane {

class SVStaffForecastChart : public StaffChartFrame {
    Q_OBJECT
public:
    using Options = SVStaffForecastChartOptions;

    explicit SVStaffForecastChart(QWidget* parent = nullptr);

    void setPoints(const QList<SVStaffForecastPoint>& points, const Options& options);

    // The time range shown, in seconds since 1970 (0 without a chart).
    double visibleStart() const;
    double visibleEnd() const;
    // The scrolling chart's bar; null without a chart.
    QScrollBar* scrollBar() const;
    // The series drawn: bands, lines, dots and the selection's rule.
    qsizetype seriesCount() const;

Q_SIGNALS:
    // The person picked an instant on the scrolling chart (seconds since 1970).
    void selectionRequested(double seconds);

private:
    ForecastChartView* view_ = nullptr;
};

} // namespace skyvane
