#pragma once

// The staff forecast reply: predicted series per metric and horizon, how archived forecasts did
// against what happened, and the administrators' 24-hour backtest. Read all or nothing: one
// malformed member anywhere refuses the whole reply. Times are seconds since 1970 (UTC).

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct SVStaffForecastPoint {
    qint64 time = 0; // the end of the period; also the point's identity in its list
    double predicted = 0;
    std::optional<double> lower;
    std::optional<double> upper;
    std::optional<double> actual;
    bool operator==(const SVStaffForecastPoint&) const = default;
};

struct SVStaffForecastSeries {
    QList<SVStaffForecastPoint> points;
    std::optional<QList<SVStaffForecastPoint>> detail_points; // 6-hour periods
    double total = 0;
    bool operator==(const SVStaffForecastSeries&) const = default;
};

struct SVStaffForecastComparison {
    double predicted = 0;
    double actual = 0;
    double difference = 0;
    double absolute_error = 0;
    std::optional<double> percentage_error;
    QList<SVStaffForecastPoint> points;
    bool operator==(const SVStaffForecastComparison&) const = default;
};

struct SVStaffForecastEvaluation {
    qint64 asof = 0;
    qint64 end = 0;
    qint64 observed_hours = 0;
    bool complete = false;
    std::optional<bool> reconstructed;
    QMap<QString, SVStaffForecastComparison> metrics; // by metric key
    bool operator==(const SVStaffForecastEvaluation&) const = default;
};

struct SVStaffForecastResponse {
    bool success = false;
    qint64 viewer_id = 0;
    bool can_backtest = false;
    qint64 asof = 0;
    qint64 forecast_id = 0;
    qint64 training_days = 0;
    QMap<QString, QMap<QString, SVStaffForecastSeries>> forecasts;  // metric key, then horizon key
    QMap<QString, std::optional<SVStaffForecastEvaluation>> errors; // by horizon key; null allowed
    std::optional<SVStaffForecastEvaluation> past24;

    // A missing member at any step only means the thing is not available.
    std::optional<SVStaffForecastSeries> series(const QString& metric, const QString& horizon) const;
    std::optional<SVStaffForecastEvaluation> evaluation(const QString& horizon) const;
    std::optional<SVStaffForecastComparison> backtestComparison(const QString& metric) const;
    bool operator==(const SVStaffForecastResponse&) const = default;
};

void from_json(const nlohmann::json& json, SVStaffForecastPoint& out);
void from_json(const nlohmann::json& json, SVStaffForecastSeries& out);
void from_json(const nlohmann::json& json, SVStaffForecastComparison& out);
void from_json(const nlohmann::json& json, SVStaffForecastEvaluation& out);
void from_json(const nlohmann::json& json, SVStaffForecastResponse& out);

} // namespace skyvane
