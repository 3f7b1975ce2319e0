/*
 * Places a chart from the charts module in a layout without margins, or a centred failure text
 * when there is no chart. A subclass fetches the module, passes it the environment built here, and
 * gives the resulting widget, or null, to host. The environment's callbacks lead back to the
 * client's text, font, colour and forecast time functions, including the axis marks worked out at
 * the top.
 */
#include "admin/StaffChartFrame.h"

#include "admin/SVStaffForecastDisplay.h"
#include "net/Localization.h"
#include "ui/FeatureModule.h"
#include "ui/TextStyle.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace skyvane {

namespace {

constexpr qint64 kChartFrameDaySeconds = 86400;
constexpr qint64 kChartFrameQuarterDaySeconds = 21600;

// The midnights (Beijing time) from the first day that starts at or after `from` up to `to`.
QList<qint64> forecastDayStartsBetween(double from, double to) {
    // Steps back to the midnight of the day holding `from`, then forward one day if that lies
    // before `from`. For 0, which is 08:00 in Beijing, midnight is -28800, so the first mark is
    // 57600.
    QList<qint64> starts;
    QDateTime day = staffForecastInstant(qint64(std::floor(from)));
    day = QDateTime(day.date(), QTime(0, 0), staffForecastTimeZone());
    if (double(day.toSecsSinceEpoch()) < from)
        day = day.addDays(1);
    // The size limit ends the loop after 400 marks however wide the range is.
    for (; double(day.toSecsSinceEpoch()) <= to && starts.size() < 400; day = day.addDays(1))
        starts.append(day.toSecsSinceEpoch());
    return starts;
}

// Our own labels, in Beijing time: a mark per calendar day, or every six hours on a range of two
// days or less (the backtest's 24 hours).
QList<QPair<double, QString>> forecastAxisMarks(double from, double to) {
    const bool hourly = to - from <= 2.0 * kChartFrameDaySeconds;
    QList<qint64> times;
    if (hourly) {
        // Marks are multiples of six hours since 1970, not counted from local midnight. A range
        // starting at 10000 gets its first mark at 21600, which reads 14:00 in Beijing.
        for (qint64 mark = qint64(std::ceil(from / double(kChartFrameQuarterDaySeconds))) *
                           kChartFrameQuarterDaySeconds;
             double(mark) <= to; mark += kChartFrameQuarterDaySeconds)
            times.append(mark);
    } else {
        times = forecastDayStartsBetween(from, to);
    }
    QList<QPair<double, QString>> marks;
    for (const qint64 time : times)
        marks.append({double(time), hourly ? staffForecastInstant(time).toString(QStringLiteral("HH:mm"))
                                           : staffForecastDayText(time)});
    return marks;
}

} // namespace

StaffChartFrame::StaffChartFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

StaffChartsModule* StaffChartFrame::chartsModule() {
    return FeatureModule::load<StaffChartsModule>(kStaffChartsModuleName);
}

// The callbacks capture nothing of the frame, so copies may outlive it, and each call asks for the
// current language and font again.
StaffChartEnvironment StaffChartFrame::chartEnvironment() {
    StaffChartEnvironment environment;
    environment.localized = [](const QString& key) { return localizedText(key); };
    environment.captionFont = [] { return textStyleFont(TextStyle::Caption); };
    environment.secondaryTextColor = [](const QPalette& palette) { return secondaryTextColor(palette); };
    environment.forecastVisibleSeconds = [](int width) { return staffForecastVisibleSeconds(width); };
    environment.forecastAxisMarks = forecastAxisMarks;
    return environment;
}

// Meant to be called once per frame: it adds a widget to the layout and never removes an earlier
// one.
void StaffChartFrame::host(QWidget* chart) {
    chart_ = chart;
    if (chart_) {
        layout()->addWidget(chart_);
        return;
    }
    unavailable_ = new QLabel(localizedText(QStringLiteral("加载失败")), this);
    unavailable_->setObjectName(QStringLiteral("chartUnavailable"));
    unavailable_->setTextFormat(Qt::PlainText);
    unavailable_->setAlignment(Qt::AlignCenter);
    applySecondaryTextColor(unavailable_, palette());
    layout()->addWidget(unavailable_);
}

void StaffChartFrame::fitChart() {
    if (chart_)
        chart_->setGeometry(contentsRect());
}

// Only the failure text is renewed here; a hosted chart gets its own change events.
void StaffChartFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (unavailable_ && event->type() == QEvent::LanguageChange)
        unavailable_->setText(localizedText(QStringLiteral("加载失败")));
}

} // namespace skyvane
