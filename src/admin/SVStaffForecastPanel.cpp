/*
 * Builds the staff forecast panel once and then redraws it from two inputs, the reply and the
 * panel state. Every setter changes one of these and calls render(), which looks up the series,
 * the selection and the error comparison and sets texts and visibility to match. Clicks on the
 * pickers and the chart go through the same setters. retranslate() sets the fixed texts and ends
 * in render(), so it serves both as the last step of construction and as the answer to a language
 * change. The backtest card is the exception: it is replaced rather than updated.
 */
#include "admin/SVStaffForecastPanel.h"

#include "admin/SVStaffBacktestCard.h"
#include "admin/SVStaffForecastChart.h"
#include "admin/SVStaffForecastParts.h"
#include "net/Localization.h"
#include "ui/KeyedView.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The id is what idClicked later reports and what button(id) finds, so it carries meaning: the day
// count for horizons, 0 or 1 for the granularity. The button starts without a parent; adding it to
// a row already installed on a widget gives it one.
QPushButton* addSegment(QButtonGroup* group, QHBoxLayout* row, int id, const QString& objectName) {
    auto* button = new QPushButton();
    button->setObjectName(objectName);
    button->setCheckable(true);
    group->addButton(button, id);
    row->addWidget(button);
    return button;
}

// A segmented picker: exclusive checkable buttons side by side, no gaps.
QWidget* makeSegments(QButtonGroup* group, QWidget* parent) {
    auto* host = new QWidget(parent);
    // Installed as the host's own layout, because the constructor fetches it back with layout()
    // and casts it to QHBoxLayout. Another layout type here would break that cast.
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group->setExclusive(true);
    return host;
}

} // namespace

// Creates every widget except the backtest card, mostly with empty texts, then connects the
// signals. The closing retranslate() fills the texts and draws the first state, so it has to come
// after all the widgets it and render() touch exist.
SVStaffForecastPanel::SVStaffForecastPanel(SVStaffForecastResponse data, bool showBacktest, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), showBacktest_(showBacktest) {
    setObjectName(QStringLiteral("forecastPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* header = new QHBoxLayout();
    title_ = makeStyledLabel(QString(), TextStyle::Title2, this, QFont::DemiBold);
    header->addWidget(title_);
    header->addStretch(1);
    rangeTitle_ = makeStyledLabel(QString(), TextStyle::Callout, this);
    applySecondaryTextColor(rangeTitle_, palette());
    header->addWidget(rangeTitle_);
    horizons_ = new QButtonGroup(this);
    QWidget* horizonHost = makeSegments(horizons_, this);
    horizonHost->setObjectName(QStringLiteral("horizonPicker"));
    horizonHost->setMaximumWidth(230);
    auto* horizonRow = static_cast<QHBoxLayout*>(horizonHost->layout());
    // The ids are the day counts themselves, so a click can go straight to setHorizon, and
    // render() finds the button to check by the horizon. A new horizon needs a button here, a text
    // in retranslate() and a place in the check in setHorizon.
    for (const int days : {3, 7, 30})
        addSegment(horizons_, horizonRow, days, QStringLiteral("horizon%1").arg(days));
    header->addWidget(horizonHost);
    column->addLayout(header);

    auto* metricRow = new QHBoxLayout();
    metricTitle_ = makeStyledLabel(QString(), TextStyle::Body, this);
    metricRow->addWidget(metricTitle_);
    metricPicker_ = new QComboBox(this);
    metricPicker_->setObjectName(QStringLiteral("metricPicker"));
    metricRow->addWidget(metricPicker_);
    metricRow->addStretch(1);
    column->addLayout(metricRow);

    card_ = new SVForecastCard(this);
    card_->setObjectName(QStringLiteral("forecastCard"));
    QVBoxLayout* card = card_->column();

    auto* summary = new QHBoxLayout();
    auto* leading = new QVBoxLayout();
    totalTitle_ = makeStyledLabel(QString(), TextStyle::Subheadline, card_);
    applySecondaryTextColor(totalTitle_, palette());
    leading->addWidget(totalTitle_);
    auto* totalRow = new QHBoxLayout();
    total_ = makeStyledLabel(QString(), TextStyle::LargeTitle, card_, QFont::DemiBold);
    total_->setObjectName(QStringLiteral("forecastTotal"));
    totalRow->addWidget(total_, 0, Qt::AlignBaseline);
    unit_ = makeStyledLabel(QString(), TextStyle::Body, card_);
    applySecondaryTextColor(unit_, palette());
    totalRow->addWidget(unit_, 0, Qt::AlignBaseline);
    totalRow->addStretch(1);
    leading->addLayout(totalRow);
    summary->addLayout(leading);
    summary->addStretch(1);
    auto* trailing = new QVBoxLayout();
    asofTitle_ = makeForecastDateLabel(card_);
    asof_ = makeForecastDateLabel(card_);
    asof_->setObjectName(QStringLiteral("forecastAsof"));
    trailing->addWidget(asofTitle_, 0, Qt::AlignRight);
    trailing->addWidget(asof_, 0, Qt::AlignRight);
    trailing->addStretch(1);
    summary->addLayout(trailing);
    card->addLayout(summary);

    insufficient_ = new MacContentUnavailableView(QStringLiteral("历史数据不足"),
                                                  QStringLiteral("chart.xyaxis.line"), card_);
    insufficient_->setObjectName(QStringLiteral("insufficientHistory"));
    card->addWidget(insufficient_);

    // Id 0 is daily and 1 is six hours; the click handler and render() both translate between
    // these ids and the sixHourDetail flag.
    granularities_ = new QButtonGroup(this);
    granularity_ = new QWidget(card_);
    granularity_->setObjectName(QStringLiteral("granularityPicker"));
    auto* granularityRow = new QHBoxLayout(granularity_);
    granularityRow->setContentsMargins(0, 0, 0, 0);
    granularityTitle_ = makeStyledLabel(QString(), TextStyle::Callout, granularity_);
    applySecondaryTextColor(granularityTitle_, palette());
    granularityRow->addWidget(granularityTitle_);
    QWidget* segments = makeSegments(granularities_, granularity_);
    auto* segmentRow = static_cast<QHBoxLayout*>(segments->layout());
    addSegment(granularities_, segmentRow, 0, QStringLiteral("granularityDaily"));
    addSegment(granularities_, segmentRow, 1, QStringLiteral("granularitySixHours"));
    granularityRow->addWidget(segments);
    granularityRow->addStretch(1);
    card->addWidget(granularity_);

    chart_ = new SVStaffForecastChart(card_);
    chart_->setObjectName(QStringLiteral("forecastChart"));
    card->addWidget(chart_);

    details_ = new QWidget(card_);
    details_->setObjectName(QStringLiteral("selectionDetails"));
    auto* detailColumn = new QVBoxLayout(details_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(8);
    period_ = makeForecastDateLabel(details_);
    period_->setObjectName(QStringLiteral("selectionPeriod"));
    detailColumn->addWidget(period_);
    auto* predictedRow = new QHBoxLayout();
    predictedTitle_ = makeStyledLabel(QString(), TextStyle::Body, details_);
    applySecondaryTextColor(predictedTitle_, palette());
    predictedRow->addWidget(predictedTitle_);
    predictedRow->addStretch(1);
    predicted_ = makeStyledLabel(QString(), TextStyle::Body, details_, QFont::DemiBold);
    predicted_->setObjectName(QStringLiteral("selectionPredicted"));
    predictedRow->addWidget(predicted_);
    detailColumn->addLayout(predictedRow);
    // The range has a widget of its own, not just a layout, so that title and value can be hidden
    // together for a point without bounds.
    rangeRow_ = new QWidget(details_);
    auto* rangeRow = new QHBoxLayout(rangeRow_);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeTitleLabel_ = makeStyledLabel(QString(), TextStyle::Footnote, rangeRow_);
    applySecondaryTextColor(rangeTitleLabel_, palette());
    rangeRow->addWidget(rangeTitleLabel_);
    rangeRow->addStretch(1);
    range_ = makeForecastDateLabel(rangeRow_);
    range_->setObjectName(QStringLiteral("selectionRange"));
    rangeRow->addWidget(range_);
    detailColumn->addWidget(rangeRow_);
    card->addWidget(details_);

    caption_ = makeForecastNote(QString(), card_);
    card->addWidget(caption_);
    footnote_ = makeForecastNote(QString(), card_);
    footnote_->setObjectName(QStringLiteral("metricFootnote"));
    card->addWidget(footnote_);

    auto* legendRow = new QHBoxLayout();
    legendRow->setSpacing(6);
    legendIcon_ = new QLabel(card_);
    showSymbol(legendIcon_, QStringLiteral("clock"), 14);
    legendRow->addWidget(legendIcon_);
    legend_ = makeForecastNote(QString(), card_);
    legend_->setObjectName(QStringLiteral("forecastLegend"));
    legendRow->addWidget(legend_, 1);
    card->addLayout(legendRow);

    divider_ = new QFrame(card_);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Sunken);
    card->addWidget(divider_);
    errorSummary_ = new SVForecastComparisonSummary(card_);
    errorSummary_->setObjectName(QStringLiteral("errorSummary"));
    card->addWidget(errorSummary_);
    errorWindow_ = makeForecastDateLabel(card_);
    errorWindow_->setObjectName(QStringLiteral("errorWindow"));
    card->addWidget(errorWindow_);
    archived_ = makeForecastNote(QString(), card_);
    archived_->setObjectName(QStringLiteral("forecastArchived"));
    card->addWidget(archived_);
    column->addWidget(card_);

    // A layout reserved for the backtest card, which render() adds and removes; it keeps the
    // card's place below the forecast card.
    backtestHost_ = new QVBoxLayout();
    backtestHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(backtestHost_);

    // idClicked, like the combo box's activated below, is sent for the person's own action and not
    // for changes made in code. render() can therefore set the checked buttons and the current
    // index without calling the setters again.
    connect(horizons_, &QButtonGroup::idClicked, this, &SVStaffForecastPanel::setHorizon);
    connect(granularities_, &QButtonGroup::idClicked, this, [this](int id) { setSixHourDetail(id == 1); });
    // The index is looked up in the list that filled the menu; one outside it falls back to
    // uploads.
    connect(metricPicker_, &QComboBox::activated, this,
            [this](int index) { setMetric(allStaffForecastMetrics().value(index, Metric::uploads)); });
    connect(chart_, &SVStaffForecastChart::selectionRequested, this,
            &SVStaffForecastPanel::selectForecastDate);
    retranslate();
}

// Replaces the reply but keeps the panel state, so a reload does not undo the chosen horizon,
// metric, granularity or selection. The selection is an instant and not an index, so it is matched
// afresh to the nearest point of the new data.
void SVStaffForecastPanel::setData(SVStaffForecastResponse data, bool showBacktest) {
    data_ = std::move(data);
    showBacktest_ = showBacktest;
    render();
}

void SVStaffForecastPanel::setHorizon(int days) {
    // Other values are ignored because render() dereferences the button with this id, and there is
    // none for them.
    if (days != 3 && days != 7 && days != 30)
        return;
    state_.horizon = days;
    state_.selectedForecastDate.reset();
    render();
}

void SVStaffForecastPanel::setMetric(Metric metric) {
    state_.metric = metric;
    state_.selectedForecastDate.reset();
    render();
}

// The choice outlives a change of horizon: going from 30 days to 7 and back restores the same
// granularity.
void SVStaffForecastPanel::setSixHourDetail(bool on) {
    state_.sixHourDetail = on;
    state_.selectedForecastDate.reset();
    render();
}

void SVStaffForecastPanel::selectForecastDate(double seconds) {
    // The picked instant is stored as it came; selectedPoint finds the nearest displayed point on
    // each render.
    state_.selectedForecastDate = seconds;
    render();
}

void SVStaffForecastPanel::retranslate() {
    title_->setText(localizedText(QStringLiteral("趋势预测")));
    rangeTitle_->setText(localizedText(QStringLiteral("预测范围")));
    horizons_->button(3)->setText(localizedLabel(QStringLiteral("3天")));
    horizons_->button(7)->setText(localizedLabel(QStringLiteral("7天")));
    horizons_->button(30)->setText(localizedLabel(QStringLiteral("30天")));
    metricTitle_->setText(localizedText(QStringLiteral("指标")));
    {
        const QSignalBlocker quiet(metricPicker_);
        // Clearing and refilling loses the current row; the render() at the end sets it again from
        // the state.
        metricPicker_->clear();
        for (const Metric metric : allStaffForecastMetrics())
            metricPicker_->addItem(staffForecastMetricTitle(metric));
    }
    totalTitle_->setText(localizedText(QStringLiteral("预计累计")));
    asofTitle_->setText(localizedText(QStringLiteral("数据截至")));
    granularityTitle_->setText(localizedText(QStringLiteral("时间粒度")));
    granularities_->button(0)->setText(localizedLabel(QStringLiteral("按天")));
    granularities_->button(1)->setText(localizedLabel(QStringLiteral("每6小时")));
    predictedTitle_->setText(localizedText(QStringLiteral("预计数量")));
    rangeTitleLabel_->setText(localizedText(QStringLiteral("预计范围")));
    caption_->setText(localizedText(QStringLiteral("横向滚动查看30天，点击选择时段。")));
    // After a language change the card's inputs are still equal, so render() would keep the card
    // with its old texts; the flag forces a new one.
    rebuildBacktest_ = true;
    render();
}

// Applies the whole state to the widgets, so it can run after any change and in any order of
// changes. It reads data_ and state_ without altering them.
void SVStaffForecastPanel::render() {
    horizons_->button(state_.horizon)->setChecked(true);
    metricPicker_->setCurrentIndex(int(allStaffForecastMetrics().indexOf(state_.metric)));
    granularities_->button(state_.sixHourDetail ? 1 : 0)->setChecked(true);

    const std::optional<SVStaffForecastSeries> series = state_.currentSeries(data_);
    const bool sixHours = state_.showsSixHourDetail(data_);
    const QString unit = staffForecastMetricUnit(state_.metric);
    total_->setText(forecastTotalText(series));
    unit_->setText(unit);
    asof_->setText(staffForecastDateText(data_.asof));

    // Six training days are too few and seven are enough. This governs the placeholder and the
    // chart with its controls; the total and the error section are shown regardless.
    const bool enoughHistory = data_.training_days > 6;
    const bool thirtyDays = state_.horizon == 30;
    insufficient_->setVisible(!enoughHistory);
    // With enough history but no series for this metric and horizon, neither the chart nor the
    // placeholder appears, and the total reads "—".
    const bool charted = enoughHistory && series.has_value();
    // Tests whether six-hour points exist, not whether they are shown. Testing sixHours instead
    // would hide the picker once daily is chosen, leaving no way back.
    granularity_->setVisible(charted && thirtyDays && series->detail_points &&
                             !series->detail_points->isEmpty());
    chart_->setVisible(charted);
    if (charted) {
        SVStaffForecastChart::Options options;
        options.metricTitle = staffForecastMetricTitle(state_.metric);
        options.scrolling = thirtyDays;
        options.dailyDots = thirtyDays && !sixHours;
        const std::optional<SVStaffForecastPoint> selected = state_.selectedPoint(data_);
        // selectedPoint falls back to the first point when nothing was picked. The details may
        // show that fallback, but the chart marks a point only after a real pick, hence the extra
        // test of the state. The mark goes to the point's own time, not to the picked instant.
        if (state_.selectedForecastDate && selected)
            options.selectedTime = selected->time;
        chart_->setFixedHeight(thirtyDays ? 250 : 210);
        chart_->setPoints(thirtyDays ? state_.displayedPoints(data_) : series->points, options);
    }
    // Stays empty without a chart, and selectedPoint gives nothing on 3 and 7 days, so the details
    // appear on 30 days alone.
    std::optional<SVStaffForecastPoint> selected;
    if (charted)
        selected = state_.selectedPoint(data_);
    details_->setVisible(selected.has_value());
    if (selected)
        showSelection(*selected, unit);
    caption_->setVisible(charted && thirtyDays);

    const std::optional<QString> footnote = staffForecastMetricFootnote(state_.metric);
    footnote_->setVisible(footnote.has_value());
    footnote_->setText(footnote.value_or(QString()));
    legend_->setText(sixHours ? localizedText(QStringLiteral("每个点表示6小时内的预计数量。"))
                              : localizedText(QStringLiteral("虚线为预测，阴影为预计范围。")));

    const std::optional<SVStaffForecastComparison> compared = state_.evaluatedComparison(data_);
    divider_->setVisible(compared.has_value());
    errorSummary_->setVisible(compared.has_value());
    errorWindow_->setVisible(compared.has_value());
    // Exactly one of the two is visible: the comparison with its window, or the note that the
    // errors are still to come.
    archived_->setVisible(!compared);
    if (compared) {
        // A comparison is found only through an existing evaluation, so this dereference holds as
        // long as both come from the same state and reply.
        const SVStaffForecastEvaluation evaluation = *state_.currentEvaluation(data_);
        errorSummary_->setComparison(evaluation.complete ? localizedText(QStringLiteral("已完成预测的误差"))
                                                         : localizedText(QStringLiteral("已发生时段的误差")),
                                     *compared);
        errorWindow_->setText(staffForecastWindowText(evaluation));
    } else {
        archived_->setText(localizedText(QStringLiteral("预测已归档，实际数据产生后将自动计算误差。")));
    }

    // The card holds a chart of its own: it is built again only when what it shows changes,
    // not on every selection in the 30-day chart.
    std::optional<BacktestInputs> wanted;
    // The comparison must exist for the chosen metric, which also means past24 is set; switching
    // to a metric the backtest lacks removes the card.
    if (showBacktest_ && data_.backtestComparison(rawValue(state_.metric)))
        wanted = BacktestInputs{state_.metric, *data_.past24};
    // Two empty values compare equal, so nothing happens when no card is shown and none is wanted.
    // Because of this return the card must stay the last step: anything added below would be
    // skipped on most selections.
    if (wanted == backtestShown_ && !rebuildBacktest_)
        return;
    rebuildBacktest_ = false;
    backtestShown_ = wanted;
    if (backtest_) {
        discardWidget(backtest_);
        // Reset at once, since no new card may follow; a later render would otherwise discard the
        // same widget again.
        backtest_ = nullptr;
    }
    if (wanted) {
        backtest_ = new SVStaffBacktestCard(wanted->metric, wanted->evaluation,
                                            *data_.backtestComparison(rawValue(wanted->metric)), this);
        backtestHost_->addWidget(backtest_);
    }
}

// Fills the details for one point. Its time is the end of the period, so the start is found by
// subtracting the period length: a six-hour point at 43200 starts at 21600, which in Shanghai time
// reads as 2:00 PM to 8:00 PM. A daily point goes back 86400 seconds.
void SVStaffForecastPanel::showSelection(const SVStaffForecastPoint& point, const QString& unit) {
    period_->setText(staffForecastDateText(point.time - state_.periodSeconds(data_)) + QStringLiteral(" — ") +
                     staffForecastDateText(point.time));
    predicted_->setText(forecastNumberText(point.predicted) + u' ' + unit);
    // Both bounds are needed; with only one of them the whole row is hidden.
    const bool ranged = point.lower.has_value() && point.upper.has_value();
    rangeRow_->setVisible(ranged);
    if (ranged)
        range_->setText(forecastNumberText(point.lower.value()) + QStringLiteral(" – ") +
                        forecastNumberText(point.upper.value()) + u' ' + unit);
}

void SVStaffForecastPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event when the installed translators change; the widgets keep plain strings,
    // so each text has to be set again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
