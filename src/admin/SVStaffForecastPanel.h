#pragma once

// The trend forecast of the staff data page: a metric at a horizon of 3, 7 or 30 days, its
// predicted total and chart, how the archived forecast has done, and for administrators the
// backtest of the past 24 hours. It only shows the reply it was given.

#include "admin/SVStaffForecast.h"
#include "admin/SVStaffForecastDisplay.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace skyvane {

class MacContentUnavailableView;
class SVForecastCard;
class SVForecastComparisonSummary;
class SVStaffBacktestCard;
class SVStaffForecastChart;

class SVStaffForecastPanel : public QWidget {
    Q_OBJECT
public:
    using Metric = SVStaffForecastMetric;

    SVStaffForecastPanel(SVStaffForecastResponse data, bool showBacktest, QWidget* parent = nullptr);

    // A new reply keeps the person's choices (the page hands each accepted reply on).
    void setData(SVStaffForecastResponse data, bool showBacktest);
    const SVStaffForecastResponse& data() const { return data_; }
    const SVStaffForecastPanelState& state() const { return state_; }

    void setHorizon(int days);
    void setMetric(Metric metric);
    void setSixHourDetail(bool on);
    void selectForecastDate(double seconds);

    // For tests and the accessibility tree.
    QLabel* totalLabel() const { return total_; }
    QLabel* legendLabel() const { return legend_; }
    QLabel* archivedLabel() const { return archived_; }
    QLabel* periodLabel() const { return period_; }
    QLabel* predictedLabel() const { return predicted_; }
    QLabel* rangeLabel() const { return range_; }
    SVStaffForecastChart* chart() const { return chart_; }
    SVForecastComparisonSummary* errorSummary() const { return errorSummary_; }
    SVStaffBacktestCard* backtestCard() const { return backtest_; }
    QWidget* granularityPicker() const { return granularity_; }
    MacContentUnavailableView* insufficientHistory() const { return insufficient_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    void showSelection(const SVStaffForecastPoint& point, const QString& unit);
    void retranslate();

    SVStaffForecastResponse data_;
    bool showBacktest_;
    SVStaffForecastPanelState state_;

    QLabel* title_;
    QLabel* rangeTitle_;
    QButtonGroup* horizons_;
    QLabel* metricTitle_;
    QComboBox* metricPicker_;
    SVForecastCard* card_;
    QLabel* totalTitle_;
    QLabel* total_;
    QLabel* unit_;
    QLabel* asofTitle_;
    QLabel* asof_;
    MacContentUnavailableView* insufficient_;
    QWidget* granularity_;
    QLabel* granularityTitle_;
    QButtonGroup* granularities_;
    SVStaffForecastChart* chart_;
    QWidget* details_;
    QLabel* period_;
    QLabel* predictedTitle_;
    QLabel* predicted_;
    QWidget* rangeRow_;
    QLabel* rangeTitleLabel_;
    QLabel* range_;
    QLabel* caption_;
    QLabel* footnote_;
    QLabel* legendIcon_;
    QLabel* legend_;
    QFrame* divider_;
    SVForecastComparisonSummary* errorSummary_;
    QLabel* errorWindow_;
    QLabel* archived_;
    QVBoxLayout* backtestHost_;
    SVStaffBacktestCard* backtest_ = nullptr;
    struct BacktestInputs {
        Metric metric;
        SVStaffForecastEvaluation evaluation;
        bool operator==(const BacktestInputs&) const = default;
    };
    std::optional<BacktestInputs> backtestShown_;
    bool rebuildBacktest_ = false;
};

} // namespace skyvane
