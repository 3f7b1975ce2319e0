/*
 * Builds the whole backtest card in its constructor: a title row with a badge, the evaluated
 * window, a comparison summary, a chart and the explaining notes, added from top to bottom to the
 * base card's column. The summary and the chart read the same comparison, so their figures match.
 * Nothing here updates the card afterwards; new data takes a new card.
 */
#include "admin/SVStaffBacktestCard.h"

#include "admin/SVStaffForecastChart.h"
#include "net/Localization.h"
#include "ui/PageParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace skyvane {

SVStaffBacktestCard::SVStaffBacktestCard(SVStaffForecastMetric metric,
                                         const SVStaffForecastEvaluation& evaluation,
                                         const SVStaffForecastComparison& comparison, QWidget* parent)
    : SVForecastCard(parent) {
    setObjectName(QStringLiteral("backtestCard"));
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(makeStyledLabel(localizedText(QStringLiteral("过去24小时回测")), TextStyle::Headline,
                                        this, QFont::DemiBold));
    // The stretch takes up the spare width, which keeps the title and the badge at opposite ends
    // of the row.
    titleRow->addStretch(1);
    QLabel* badge = makeStyledLabel(localizedText(QStringLiteral("仅管理员可见")), TextStyle::Caption, this);
    applySecondaryTextColor(badge, palette());
    titleRow->addWidget(badge);
    column()->addLayout(titleRow);

    windowLine_ = makeForecastDateLabel(this);
    windowLine_->setObjectName(QStringLiteral("backtestWindow"));
    windowLine_->setText(staffForecastWindowText(evaluation));
    column()->addWidget(windowLine_);
    column()->addWidget(
        makeForecastNote(localizedText(QStringLiteral("统计截至最近整点，按北京时间计算。")), this));

    summary_ = new SVForecastComparisonSummary(this);
    summary_->setComparison(staffForecastMetricTitle(metric), comparison);
    column()->addWidget(summary_);

    chart_ = new SVStaffForecastChart(this);
    chart_->setObjectName(QStringLiteral("backtestChart"));
    chart_->setFixedHeight(150);
    SVStaffForecastChart::Options options;
    // The summary got this same title, so both parts name the metric alike.
    options.metricTitle = staffForecastMetricTitle(metric);
    options.backtest = true;
    chart_->setPoints(comparison.points, options);
    chart_->setAccessibleName(localizedText(QStringLiteral("过去24小时回测")));
    column()->addWidget(chart_);

    column()->addWidget(makeForecastNote(
        localizedText(QStringLiteral(
            "预测仅使用该时段开始前的记录，生成并归档后再读取真实结果。虚线为回测预测，实线为真实数据。")),
        this));
    // The flag is optional, and an absent one counts as false. Without a true flag
    // reconstructionNote_ keeps its null initial value, so users of the accessor must test it.
    if (evaluation.reconstructed.value_or(false)) {
        reconstructionNote_ = makeForecastNote(
            localizedText(QStringLiteral("早期历史按可恢复记录回放，已删除的历史记录可能不完整。")), this);
        reconstructionNote_->setObjectName(QStringLiteral("reconstructionNote"));
        column()->addWidget(reconstructionNote_);
    }
}

} // namespace skyvane
