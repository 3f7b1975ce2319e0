#pragma once

// The administrators' backtest of the past 24 hours, for the panel's metric.

#include "admin/SVStaffForecast.h"
#include "admin/SVStaffForecastDisplay.h"
#include "admin/SVStaffForecastParts.h"

namespace skyvane {

class SVForecastComparisonSummary;
class SVStaffForecastChart;

class SVStaffBacktestCard : public SVForecastCard {
    Q_OBJECT
public:
    SVStaffBacktestCard(SVStaffForecastMetric metric, const SVStaffForecastEvaluation& evaluation,
                        const SVStaffForecastComparison& comparison, QWidget* parent = nullptr);

    SVForecastComparisonSummary* summary() const { return summary_; }
    SVStaffForecastChart* chart() const { return chart_; }
    QLabel* windowLine() const { return windowLine_; }
    // The reconstruction note, when the evaluation was rebuilt; else null.
    QLabel* reconstructionNote() const { return reconstructionNote_; }

private:
    SVForecastComparisonSummary* summary_;
    SVStaffForecastChart* chart_;
    QLabel* windowLine_;
    QLabel* reconstructionNote_ = nullptr;
};

} // namespace skyvane
