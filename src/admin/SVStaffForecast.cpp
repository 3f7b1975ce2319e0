/*
 * Reads the staff forecast reply from JSON into plain structs and looks things up in the result.
 * The reply's reader builds the tree from the top: maps by metric and horizon hold series,
 * evaluations hold comparisons, and both end in lists of points. The lookups turn a missing key
 * into an empty optional, so callers need no separate check for absent data. Readers write into
 * their target as they go, so a target whose reading was refused may be half filled and should be
 * dropped.
 */
#include "admin/SVStaffForecast.h"

#include "model/JsonRead.h"

#include <nlohmann/json.hpp>

namespace skyvane {

void from_json(const nlohmann::json& json, SVStaffForecastPoint& out) {
    json::requireObject(json);
    out.time = json::required<qint64>(json, "time");
    out.predicted = json::required<double>(json, "predicted");
    out.lower = json::optional<double>(json, "lower");
    out.upper = json::optional<double>(json, "upper");
    out.actual = json::optional<double>(json, "actual");
}

void from_json(const nlohmann::json& json, SVStaffForecastSeries& out) {
    json::requireObject(json);
    out.points = json::required<QList<SVStaffForecastPoint>>(json, "points");
    out.detail_points = json::optional<QList<SVStaffForecastPoint>>(json, "detail_points");
    out.total = json::required<double>(json, "total");
}

void from_json(const nlohmann::json& json, SVStaffForecastComparison& out) {
    json::requireObject(json);
    out.predicted = json::required<double>(json, "predicted");
    out.actual = json::required<double>(json, "actual");
    out.difference = json::required<double>(json, "difference");
    out.absolute_error = json::required<double>(json, "absolute_error");
    out.percentage_error = json::optional<double>(json, "percentage_error");
    out.points = json::required<QList<SVStaffForecastPoint>>(json, "points");
}

void from_json(const nlohmann::json& json, SVStaffForecastEvaluation& out) {
    json::requireObject(json);
    out.asof = json::required<qint64>(json, "asof");
    out.end = json::required<qint64>(json, "end");
    out.observed_hours = json::required<qint64>(json, "observed_hours");
    out.complete = json::required<bool>(json, "complete");
    out.reconstructed = json::optional<bool>(json, "reconstructed");
    out.metrics = json::required<QMap<QString, SVStaffForecastComparison>>(json, "metrics");
}

void from_json(const nlohmann::json& json, SVStaffForecastResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.viewer_id = json::required<qint64>(json, "viewer_id");
    out.can_backtest = json::required<bool>(json, "can_backtest");
    out.asof = json::required<qint64>(json, "asof");
    out.forecast_id = json::required<qint64>(json, "forecast_id");
    out.training_days = json::required<qint64>(json, "training_days");
    out.forecasts = json::required<QMap<QString, QMap<QString, SVStaffForecastSeries>>>(json, "forecasts");
    // Null is a valid member of "errors" alone: nothing can be compared for that horizon yet.
    const auto errors = json.find("errors");
    // json::fail must not return: the lines below dereference the iterator, which is end() when
    // the key is absent. An absent "errors" and a null one are both refused, while a null under
    // one horizon is kept.
    if (errors == json.end() || errors->is_null())
        json::fail("missing errors");
    if (!errors->is_object())
        json::fail("expected an object");
    // The other members are assigned whole, but this map is filled by insertion, so horizons left
    // from an earlier read into the same object would survive without the clear.
    out.errors.clear();
    for (auto it = errors->begin(); it != errors->end(); ++it) {
        out.errors.insert(QString::fromStdString(it.key()),
                          it->is_null() ? std::nullopt
                                        : std::optional(json::read<SVStaffForecastEvaluation>(it.value())));
    }
    out.past24 = json::optional<SVStaffForecastEvaluation>(json, "past24");
}

// Looks up the metric first, then the horizon, and returns a copy, so the result stays usable
// after the reply is replaced.
std::optional<SVStaffForecastSeries> SVStaffForecastResponse::series(const QString& metric,
                                                                     const QString& horizon) const {
    const auto byHorizon = forecasts.constFind(metric);
    if (byHorizon == forecasts.cend())
        return std::nullopt;
    const auto found = byHorizon->constFind(horizon);
    return found == byHorizon->cend() ? std::nullopt : std::optional(*found);
}

std::optional<SVStaffForecastEvaluation> SVStaffForecastResponse::evaluation(const QString& horizon) const {
    // An absent horizon and one stored as null give the same empty result; a caller cannot tell
    // them apart here.
    return errors.value(horizon, std::nullopt);
}

// A value here implies that past24 is set; the panel relies on this when it dereferences past24
// after the check.
std::optional<SVStaffForecastComparison>
SVStaffForecastResponse::backtestComparison(const QString& metric) const {
    if (!past24)
        return std::nullopt;
    const auto found = past24->metrics.constFind(metric);
    return found == past24->metrics.cend() ? std::nullopt : std::optional(*found);
}

} // namespace skyvane
