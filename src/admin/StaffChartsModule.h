#pragma once

// The charts module: the statistics and forecast charts drawn with Qt Charts (which brings OpenGL
// widgets along), loaded the first time the staff data page shows a chart (ui/FeatureModule.h).
// The module uses Qt only: what the charts need of the client (texts in the interface language,
// the caption font and colour, the forecast's time axis in Beijing time) comes in the environment.

#include "admin/SVStaffForecast.h"
#include "review/AdminRecords.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

class QScrollBar;
class QWidget;

namespace skyvane {

struct StaffChartEnvironment {
    std::function<QString(const QString&)> localized;
    std::function<QFont()> captionFont;
    std::function<QColor(const QPalette&)> secondaryTextColor;
    // Seconds of the time axis the scrolling forecast chart shows at once for its width.
    std::function<qint64(int width)> forecastVisibleSeconds;
    // The time axis's labels (position in seconds since 1970, text) between two instants.
    std::function<QList<QPair<double, QString>>(double from, double to)> forecastAxisMarks;
};

struct SVStaffForecastChartOptions {
    QString metricTitle;                // names the series and the accessible name
    bool dailyDots = false;             // a dot at each predicted value
    bool scrolling = false;             // the 30-day chart: a scrolling time axis with selection
    bool backtest = false;              // predicted dashed in the secondary colour, actual solid
    std::optional<qint64> selectedTime; // a real selection: a rule and a large dot
};

// Every how many points a statistics label is drawn, for labels up to `labelWidth` wide in
// `width` pixels (1 when all fit).
inline int statisticsLabelStep(qsizetype points, int width, int labelWidth) {
    constexpr int kStatisticsLabelGap = 16;
    const int fit = std::max(1, width / std::max(1, labelWidth + kStatisticsLabelGap));
    return int(std::max<qsizetype>(1, (points + fit - 1) / fit));
}

// A statistics line chart; the widget is the view itself.
class StatisticsChartView {
public:
    virtual ~StatisticsChartView() = default;
    virtual QWidget* widget() = 0;
    virtual void setPoints(const QList<AdminStatsPoint>& points, const QString& seriesName) = 0;
    // The labels drawn along the bottom, in order.
    virtual QStringList visibleLabels() const = 0;
};

// A forecast or backtest chart; the widget is the view itself.
class ForecastChartView {
public:
    virtual ~ForecastChartView() = default;
    virtual QWidget* widget() = 0;
    virtual void setPoints(const QList<SVStaffForecastPoint>& points,
                           const SVStaffForecastChartOptions& options) = 0;
    // The time range shown, in seconds since 1970.
    virtual double visibleStart() const = 0;
    virtual double visibleEnd() const = 0;
    virtual QScrollBar* scrollBar() const = 0;
    virtual qsizetype seriesCount() const = 0;
};

class StaffChartsModule {
public:
    virtual ~StaffChartsModule() = default;
    // The views are children of `parent`, which owns them.
    virtual StatisticsChartView* createStatisticsChart(const StaffChartEnvironment& environment,
                                                       QWidget* parent) = 0;
    // `selectionRequested` runs when the person picks an instant on the scrolling chart.
    virtual ForecastChartView* createForecastChart(const StaffChartEnvironment& environment,
                                                   std::function<void(double seconds)> selectionRequested,
                                                   QWidget* parent) = 0;
};

inline constexpr char kStaffChartsModuleName[] = "skyvane_module_charts";

} // namespace skyvane

Q_DECLARE_INTERFACE(skyvane::StaffChartsModule, "org.skyvane.StaffChartsModule/1")
