#pragma once

// What the forecast panel shows, as plain functions of the reply and the panel's state, so that
// the rules (which series, which point, which texts, which dates) are testable without widgets.
// Every date is Beijing time, whatever the computer's own zone.

#include "admin/SVStaffForecast.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace skyvane {

enum class SVStaffForecastMetric { uploads, registrations, reviews, appeals, approvals };

QList<SVStaffForecastMetric> allStaffForecastMetrics(); // in menu order
QString rawValue(SVStaffForecastMetric metric);
std::optional<SVStaffForecastMetric> staffForecastMetricFromRawValue(const QString& raw);
QString staffForecastMetricTitle(SVStaffForecastMetric metric); // localised
QString staffForecastMetricUnit(SVStaffForecastMetric metric);  // localised
std::optional<QString> staffForecastMetricFootnote(SVStaffForecastMetric metric);

// The panel's own state; any change of horizon, metric or granularity drops the selection.
struct SVStaffForecastPanelState {
    int horizon = 7; // 3, 7 or 30 days
    SVStaffForecastMetric metric = SVStaffForecastMetric::uploads;
    bool sixHourDetail = true;
    std::optional<double> selectedForecastDate; // seconds since 1970

    std::optional<SVStaffForecastSeries> currentSeries(const SVStaffForecastResponse& data) const;
    bool showsSixHourDetail(const SVStaffForecastResponse& data) const;
    QList<SVStaffForecastPoint> displayedPoints(const SVStaffForecastResponse& data) const;
    // On 30 days: the point nearest the selection (the earlier on a tie), else the first point.
    std::optional<SVStaffForecastPoint> selectedPoint(const SVStaffForecastResponse& data) const;
    std::optional<SVStaffForecastEvaluation> currentEvaluation(const SVStaffForecastResponse& data) const;
    // The evaluation and comparison the error section shows, when it can show one.
    std::optional<SVStaffForecastComparison> evaluatedComparison(const SVStaffForecastResponse& data) const;
    // Seconds from the start to the end of a displayed point's period.
    qint64 periodSeconds(const SVStaffForecastResponse& data) const;
};

// Seconds of the time axis the scrolling chart shows at once for its width in pixels.
qint64 staffForecastVisibleSeconds(int width);

QString forecastNumberText(double value);                        // "%.1f", not localised
QString forecastPercentText(const std::optional<double>& value); // "12.5%" or "—"
QString forecastTotalText(const std::optional<SVStaffForecastSeries>& series);

// The zone every forecast date is shown in: Asia/Shanghai, else the computer's own.
QTimeZone staffForecastTimeZone();
QDateTime staffForecastInstant(qint64 seconds);
// "11月5日 下午3:05", "Nov 5, 3:05 PM": one pattern per interface language.
QString staffForecastDateText(qint64 seconds);
// The label of a day mark on the time axis: "11月5日", "Nov 5".
QString staffForecastDayText(qint64 seconds);
// The evaluation window line: its start and end dates with "—" between them.
QString staffForecastWindowText(const SVStaffForecastEvaluation& evaluation);

} // namespace skyvane
