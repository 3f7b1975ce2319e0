/*
 * Decides what the forecast panel shows for a given reply and panel state, and formats its numbers
 * and dates. The state's metric and horizon become the reply's string keys, currentSeries finds
 * the series, and the choice of daily or six-hour points, the selected point and the period length
 * all follow from it. Nothing is cached: each call looks the data up again, so the answers follow
 * a replaced reply or a changed state at once.
 */
#include "admin/SVStaffForecastDisplay.h"

#include "net/Localization.h"

#include <cmath>

namespace skyvane {

namespace {

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kSixHourSeconds = 21600;
constexpr int kNarrowChartWidth = 650;

// A prefix test, so regional and script variants such as zh-Hans count as Chinese too.
bool isChineseInterface() {
    return currentLanguage().startsWith(QStringLiteral("zh"));
}

} // namespace

// The panel fills its metric menu from this list and maps a picked index back through it, so the
// order is the only link between a menu row and its metric.
QList<SVStaffForecastMetric> allStaffForecastMetrics() {
    return {SVStaffForecastMetric::uploads, SVStaffForecastMetric::registrations,
            SVStaffForecastMetric::reviews, SVStaffForecastMetric::appeals, SVStaffForecastMetric::approvals};
}

// These strings are the metric keys of the reply, so they must match it exactly and must not be
// localised; a changed one makes every lookup for that metric come back empty.
QString rawValue(SVStaffForecastMetric metric) {
    switch (metric) {
    case SVStaffForecastMetric::uploads:
        return QStringLiteral("uploads");
    case SVStaffForecastMetric::registrations:
        return QStringLiteral("registrations");
    case SVStaffForecastMetric::reviews:
        return QStringLiteral("reviews");
    case SVStaffForecastMetric::appeals:
        return QStringLiteral("appeals");
    case SVStaffForecastMetric::approvals:
        return QStringLiteral("approvals");
    }
    // Reached only for a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new metric is not handled.
    return {};
}

// Compares exactly, including case, and gives nothing for an unknown key.
std::optional<SVStaffForecastMetric> staffForecastMetricFromRawValue(const QString& raw) {
    for (const SVStaffForecastMetric metric : allStaffForecastMetrics()) {
        if (rawValue(metric) == raw)
            return metric;
    }
    return std::nullopt;
}

QString staffForecastMetricTitle(SVStaffForecastMetric metric) {
    switch (metric) {
    case SVStaffForecastMetric::uploads:
        return localizedText(QStringLiteral("上传照片数"));
    case SVStaffForecastMetric::registrations:
        return localizedText(QStringLiteral("新注册用户数"));
    case SVStaffForecastMetric::reviews:
        return localizedText(QStringLiteral("审核效率"));
    case SVStaffForecastMetric::appeals:
        return localizedText(QStringLiteral("申诉提交数"));
    case SVStaffForecastMetric::approvals:
        return localizedText(QStringLiteral("通过照片数"));
    }
    return {};
}

// People for registrations and times for appeals; the default covers the three metrics that count
// photos.
QString staffForecastMetricUnit(SVStaffForecastMetric metric) {
    switch (metric) {
    case SVStaffForecastMetric::registrations:
        return localizedText(QStringLiteral("人"));
    case SVStaffForecastMetric::appeals:
        return localizedText(QStringLiteral("次"));
    default:
        return localizedText(QStringLiteral("张"));
    }
}

std::optional<QString> staffForecastMetricFootnote(SVStaffForecastMetric metric) {
    switch (metric) {
    case SVStaffForecastMetric::reviews:
        return localizedText(QStringLiteral("按每日完成审核照片数预测，不代表审核员个人操作速度。"));
    case SVStaffForecastMetric::appeals:
        return localizedText(QStringLiteral("按申诉提交时间计数。"));
    case SVStaffForecastMetric::approvals:
        return localizedText(QStringLiteral("按首次通过时间计数，含申诉通过，同一照片不重复计数。"));
    default:
        return std::nullopt;
    }
}

// The horizon is keyed by its day count as text, so 30 days is looked up under "30".
std::optional<SVStaffForecastSeries>
SVStaffForecastPanelState::currentSeries(const SVStaffForecastResponse& data) const {
    return data.series(rawValue(metric), QString::number(horizon));
}

bool SVStaffForecastPanelState::showsSixHourDetail(const SVStaffForecastResponse& data) const {
    // sixHourDetail is on by default but counts only on 30 days; the shorter horizons use the
    // daily points whatever its value.
    if (horizon != 30 || !sixHourDetail)
        return false;
    const std::optional<SVStaffForecastSeries> series = currentSeries(data);
    return series && series->detail_points && !series->detail_points->isEmpty();
}

QList<SVStaffForecastPoint>
SVStaffForecastPanelState::displayedPoints(const SVStaffForecastResponse& data) const {
    const std::optional<SVStaffForecastSeries> series = currentSeries(data);
    if (!series)
        return {};
    // Dereferencing detail_points relies on showsSixHourDetail having found a non-empty list in
    // this same series.
    return showsSixHourDetail(data) ? *series->detail_points : series->points;
}

std::optional<SVStaffForecastPoint>
SVStaffForecastPanelState::selectedPoint(const SVStaffForecastResponse& data) const {
    if (horizon != 30)
        return std::nullopt;
    const QList<SVStaffForecastPoint> points = displayedPoints(data);
    if (points.isEmpty())
        return std::nullopt;
    // Nothing picked yet still gives a point, so the details under the chart are filled from the
    // start.
    if (!selectedForecastDate)
        return points.first();
    // Scans the displayed points for the smallest distance. With points at 21600 and 43200 and a
    // selection of 32400, both are 10800 away and the first stays. The tie goes to the earlier
    // time only if the list is in time order. best points into the local list, so the point is
    // copied on return.
    const SVStaffForecastPoint* best = &points.first();
    double bestDistance = std::abs(double(best->time) - *selectedForecastDate);
    for (const SVStaffForecastPoint& point : points) {
        const double distance = std::abs(double(point.time) - *selectedForecastDate);
        if (distance < bestDistance) { // strictly nearer: a tie keeps the earlier point
            best = &point;
            bestDistance = distance;
        }
    }
    return *best;
}

std::optional<SVStaffForecastEvaluation>
SVStaffForecastPanelState::currentEvaluation(const SVStaffForecastResponse& data) const {
    return data.evaluation(QString::number(horizon));
}

std::optional<SVStaffForecastComparison>
SVStaffForecastPanelState::evaluatedComparison(const SVStaffForecastResponse& data) const {
    const std::optional<SVStaffForecastEvaluation> evaluation = currentEvaluation(data);
    // An evaluation can exist before a full hour has been observed; its figures are held back
    // until then.
    if (!evaluation || evaluation->observed_hours < 1)
        return std::nullopt;
    const auto found = evaluation->metrics.constFind(rawValue(metric));
    return found == evaluation->metrics.cend() ? std::nullopt : std::optional(*found);
}

// Must follow the same choice as displayedPoints, because the panel subtracts this from a point's
// end time to get the start of its period.
qint64 SVStaffForecastPanelState::periodSeconds(const SVStaffForecastResponse& data) const {
    return showsSixHourDetail(data) ? kSixHourSeconds : kDaySeconds;
}

// The limit is inclusive: 650 pixels show 7 days (604800 s), 651 show 14 (1209600 s).
qint64 staffForecastVisibleSeconds(int width) {
    return width <= kNarrowChartWidth ? 7 * kDaySeconds : 14 * kDaySeconds;
}

QString forecastNumberText(double value) {
    return QString::asprintf("%.1f", value);
}

// The value is already a percentage and is not multiplied: 12.5 gives "12.5%", while a ratio of
// 0.125 would read "0.1%".
QString forecastPercentText(const std::optional<double>& value) {
    return value ? QString::asprintf("%.1f%%", *value) : QStringLiteral("—");
}

// A missing series reads as a dash, so it cannot be taken for a forecast of 0.0.
QString forecastTotalText(const std::optional<SVStaffForecastSeries>& series) {
    return series ? forecastNumberText(series->total) : QStringLiteral("—");
}

QTimeZone staffForecastTimeZone() {
    // The zone is invalid when the system's time zone data has no such entry, hence the fallback.
    const QTimeZone beijing(QByteArrayLiteral("Asia/Shanghai"));
    return beijing.isValid() ? beijing : QTimeZone::systemTimeZone();
}

QDateTime staffForecastInstant(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, staffForecastTimeZone());
}

// The instant is moved to the display zone before formatting: with Asia/Shanghai, 0 reads "Jan 1,
// 8:00 AM" in English.
QString staffForecastDateText(qint64 seconds) {
    return currentLocale().toString(staffForecastInstant(seconds), isChineseInterface()
                                                                       ? QStringLiteral("M月d日 aph:mm")
                                                                       : QStringLiteral("MMM d, h:mm AP"));
}

QString staffForecastDayText(qint64 seconds) {
    // The calendar day is taken after the zone conversion: 57600 is 16:00 UTC on January 1 but
    // midnight in Shanghai, so the label is "Jan 2".
    return currentLocale().toString(staffForecastInstant(seconds).date(), isChineseInterface()
                                                                              ? QStringLiteral("M月d日")
                                                                              : QStringLiteral("MMM d"));
}

QString staffForecastWindowText(const SVStaffForecastEvaluation& evaluation) {
    return staffForecastDateText(evaluation.asof) + QStringLiteral(" — ") +
           staffForecastDateText(evaluation.end);
}

} // namespace skyvane
