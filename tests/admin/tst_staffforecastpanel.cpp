/*
 * Drives the forecast panel, its state object, its text helpers and the backtest card with a reply
 * built in memory, so neither JSON nor a server takes part. The helpers build points, comparisons
 * and evaluations around one fixed moment, and panelReply joins them so that the horizons and
 * metrics differ in what they offer. State cases check point selection and the 6-hour mode without
 * widgets; panel cases change horizon, metric and selection and then read the labels. Language and
 * time zone are process-wide, so cleanup puts them back between cases.
 */
#include "support/TestMain.h"

#include "admin/SVStaffBacktestCard.h"
#include "admin/SVStaffForecastChart.h"
#include "admin/SVStaffForecastDisplay.h"
#include "admin/SVStaffForecastPanel.h"
#include "admin/SVStaffForecastParts.h"
#include "net/Preferences.h"
#include "ui/FeatureModule.h"
#include "ui/MacContentUnavailableView.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ctime>

using namespace skyvane;

namespace {

// 2026-11-05 15:05 in Beijing (07:05 UTC).
constexpr qint64 kPanelAsof = 1793862300;
// In seconds. A quarter of it, 21600, is the step of the 6-hour detail.
constexpr qint64 kPanelDay = 86400;

// The first point lies one step after from, not at it. With a daily step from kPanelAsof the third
// point is three days later and holds predicted 13, lower 11 and upper 15, the figures
// panelFollowsItsState expects to read.
QList<SVStaffForecastPoint> panelPoints(qint64 from, qint64 step, int count) {
    QList<SVStaffForecastPoint> points;
    for (int i = 1; i <= count; ++i) {
        SVStaffForecastPoint point;
        point.time = from + i * step;
        point.predicted = 10 + i;
        point.lower = 8 + i;
        point.upper = 12 + i;
        points.append(point);
    }
    return points;
}

// The difference is actual minus predicted, 80 - 100 = -20. The percentage is passed in and not
// derived: 20 off an actual 80 would be 25, so a label that shows the 12.5 used below must have
// taken it from the field. The 24 hourly points end exactly at kPanelAsof.
SVStaffForecastComparison panelComparison(std::optional<double> percentage) {
    SVStaffForecastComparison comparison;
    comparison.predicted = 100;
    comparison.actual = 80;
    comparison.difference = -20;
    comparison.absolute_error = 20;
    comparison.percentage_error = percentage;
    comparison.points = panelPoints(kPanelAsof - kPanelDay, 3600, 24);
    return comparison;
}

// The window is one day long whatever the horizon, and the uploads comparison is filled in even
// for zero observed hours. That lets a test show that the hours, not a missing comparison, hide
// the error summary.
SVStaffForecastEvaluation panelEvaluation(qint64 observedHours, bool complete) {
    SVStaffForecastEvaluation evaluation;
    evaluation.asof = kPanelAsof - kPanelDay;
    evaluation.end = kPanelAsof;
    evaluation.observed_hours = observedHours;
    evaluation.complete = complete;
    evaluation.metrics.insert(QStringLiteral("uploads"), panelComparison(12.5));
    return evaluation;
}

// Uploads at 3, 7 and 30 days (30 with 6-hour detail); reviews at 30 days without detail.
SVStaffForecastResponse panelReply() {
    SVStaffForecastResponse reply;
    reply.success = true;
    reply.viewer_id = 31;
    reply.asof = kPanelAsof;
    // Well above the seven days that historyThreshold finds necessary, so the charts appear unless
    // a case lowers it.
    reply.training_days = 30;
    for (const int days : {3, 7, 30}) {
        SVStaffForecastSeries series;
        series.points = panelPoints(kPanelAsof, kPanelDay, days);
        // Seven days give 701.75, which the panel shows as "701.8" after rounding to one decimal.
        series.total = 100.25 * days;
        // 120 points of six hours cover the same 30 days as the daily points, so switching the
        // mode changes the step but not the span.
        if (days == 30)
            series.detail_points = panelPoints(kPanelAsof, kPanelDay / 4, days * 4);
        reply.forecasts[QStringLiteral("uploads")].insert(QString::number(days), series);
    }
    // The total is left unset. The panel shows it as "0.0", unlike the dash for a metric that has
    // no series at all.
    SVStaffForecastSeries reviews;
    reviews.points = panelPoints(kPanelAsof, kPanelDay, 30);
    reviews.detail_points = QList<SVStaffForecastPoint>();
    reply.forecasts[QStringLiteral("reviews")].insert(QStringLiteral("30"), reviews);
    // One partly observed evaluation, one with nothing observed and one null give the three
    // horizons different error states.
    reply.errors.insert(QStringLiteral("7"), panelEvaluation(1, false));
    reply.errors.insert(QStringLiteral("3"), panelEvaluation(0, false));
    reply.errors.insert(QStringLiteral("30"), std::nullopt);
    reply.past24 = panelEvaluation(24, true);
    return reply;
}

// Changing TZ alone may leave the C library on the zone it has already read; tzset() makes it read
// the variable again. The change affects the whole process until cleanup undoes it.
void setZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestStaffForecastPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each case and each data row, also after a failed one, so a language
    // or zone set there does not reach the next.
    void cleanup() {
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        qunsetenv("TZ");
        tzset();
    }

    void selectedPoint_data() {
        QTest::addColumn<int>("horizon");
        QTest::addColumn<bool>("sixHours");
        QTest::addColumn<double>("selection"); // seconds after asof; negative: none
        QTest::addColumn<qint64>("expected");  // seconds after asof; 0: no point
        QTest::newRow("7 days has none") << 7 << true << -1.0 << qint64(0);
        // In 6-hour mode the first point is 21600 seconds after asof, in daily mode 86400.
        QTest::newRow("30 days defaults to the first") << 30 << true << -1.0 << kPanelDay / 4;
        QTest::newRow("daily first") << 30 << false << -1.0 << kPanelDay;
        QTest::newRow("nearest") << 30 << false << 2.9 * kPanelDay << 3 * kPanelDay;
        // 2.5 days is exactly 43200 seconds from both the second and the third point. Selection
        // has to keep the second, so a later point wins only when it is strictly nearer.
        QTest::newRow("a tie keeps the earlier") << 30 << false << 2.5 * kPanelDay << 2 * kPanelDay;
        QTest::newRow("before the first") << 30 << false << -5.0 * kPanelDay << kPanelDay;
    }
    void selectedPoint() {
        QFETCH(int, horizon);
        QFETCH(bool, sixHours);
        QFETCH(double, selection);
        QFETCH(qint64, expected);
        SVStaffForecastPanelState state;
        state.horizon = horizon;
        state.sixHourDetail = sixHours;
        // Exactly -1.0 stands for no selection. The row at minus five days is negative as well,
        // yet it does set a date, one before asof, and expects the first point.
        if (selection != -1.0)
            state.selectedForecastDate = double(kPanelAsof) + selection;
        const std::optional<SVStaffForecastPoint> point = state.selectedPoint(panelReply());
        // Zero is free to mean "no point" because the series begin one step after asof.
        QCOMPARE(point.has_value(), expected != 0);
        if (point)
            QCOMPARE(point->time, kPanelAsof + expected);
    }

    void sixHourDetail_data() {
        QTest::addColumn<int>("horizon");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<qint64>("period");
        QTest::newRow("30 days with detail") << 30 << "uploads" << true << true << kPanelDay / 4;
        QTest::newRow("daily chosen") << 30 << "uploads" << false << false << kPanelDay;
        // In this row and the two below the preference stays on, yet the daily period is expected:
        // the preference counts only at 30 days and only when the chosen series has detail points.
        QTest::newRow("empty detail") << 30 << "reviews" << true << false << kPanelDay;
        QTest::newRow("7 days") << 7 << "uploads" << true << false << kPanelDay;
        QTest::newRow("no series") << 30 << "appeals" << true << false << kPanelDay;
    }
    void sixHourDetail() {
        QFETCH(int, horizon);
        QFETCH(QString, metric);
        QFETCH(bool, preference);
        QFETCH(bool, shows);
        QFETCH(qint64, period);
        SVStaffForecastPanelState state;
        state.horizon = horizon;
        // Dereferenced without a check, so a metric name in the table must be one the conversion
        // knows.
        state.metric = *staffForecastMetricFromRawValue(metric);
        state.sixHourDetail = preference;
        QCOMPARE(state.showsSixHourDetail(panelReply()), shows);
        QCOMPARE(state.periodSeconds(panelReply()), period);
    }

    // The change falls between these two values: 650 still gets seven days, 651 gets fourteen.
    void visibleLength() {
        QCOMPARE(staffForecastVisibleSeconds(650), 7 * kPanelDay);
        QCOMPARE(staffForecastVisibleSeconds(651), 14 * kPanelDay);
    }

    // Whole numbers keep one decimal, and a missing value becomes a dash, not zero. The percentage
    // is already in percent: 12.5 gives "12.5%", with no factor of 100.
    void numberTexts() {
        QCOMPARE(forecastNumberText(12), QStringLiteral("12.0"));
        QCOMPARE(forecastPercentText(12.5), QStringLiteral("12.5%"));
        QCOMPARE(forecastPercentText(std::nullopt), QStringLiteral("—"));
        QCOMPARE(forecastTotalText(std::nullopt), QStringLiteral("—"));
    }

    // Beijing time whatever the computer's zone, in each interface language's own pattern.
    void dateTexts_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("day");
        // Two zones by three languages make six rows. The moment is 07:05 in UTC and 02:05 in New
        // York, so a text made in the computer's zone would differ from the expected 15:05 in
        // either.
        for (const char* zone : {"UTC", "America/New_York"}) {
            const QByteArray name(zone);
            QTest::newRow((name + " zh-Hans").constData())
                << name << "zh-Hans" << QStringLiteral("11月5日 下午3:05") << QStringLiteral("11月5日");
            QTest::newRow((name + " zh-Hant").constData())
                << name << "zh-Hant" << QStringLiteral("11月5日 下午3:05") << QStringLiteral("11月5日");
            QTest::newRow((name + " en").constData())
                << name << "en" << QStringLiteral("Nov 5, 3:05 PM") << QStringLiteral("Nov 5");
        }
    }
    void dateTexts() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, language);
        QFETCH(QString, date);
        QFETCH(QString, day);
        setZone(zone.constData());
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        QCOMPARE(staffForecastDateText(kPanelAsof), date);
        QCOMPARE(staffForecastDayText(kPanelAsof), day);
    }

    // Without the charts module the panel still shows its figures; the chart's place says
    // "加载失败" in the interface language.
    void panelWithoutChartsModule() {
        // The directory holds no module, so loading must fail. The expected warning is registered
        // before the panel is built because construction triggers it; Qt Test also fails the case
        // if the warning never comes.
        QTemporaryDir empty;
        FeatureModule::setDirectory(empty.path());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skyvane_module_charts is missing")));
        SVStaffForecastPanel panel(panelReply(), false);
        // Cleared before the first check, since a failed check leaves the function and would
        // otherwise keep the empty directory set for later cases.
        FeatureModule::setDirectory({});
        panel.resize(900, 900);
        QCOMPARE(panel.totalLabel()->text(), QStringLiteral("701.8"));
        // The chart widget stays in the layout as the place for the failure text; only the drawing
        // inside it is missing.
        QVERIFY(panel.chart()->isVisibleTo(&panel));
        QVERIFY(!panel.chart()->hasChart());
        QCOMPARE(panel.chart()->seriesCount(), 0);
        const auto* unavailable = panel.chart()->findChild<QLabel*>(QStringLiteral("chartUnavailable"));
        QVERIFY(unavailable);
        QCOMPARE(unavailable->text(), QStringLiteral("加载失败"));
        QCOMPARE(unavailable->textFormat(), Qt::PlainText);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QEvent change(QEvent::LanguageChange); // what the application sends every widget
        // The label found above is read again through the same pointer, so the chart has to change
        // the text of that label and not put a new one in its place.
        QCoreApplication::sendEvent(panel.chart(), &change);
        QCOMPARE(unavailable->text(), QStringLiteral("Failed to load"));
        // Even at 30 days, with far more points to show, there must be no scroll bar when there is
        // no chart to scroll.
        panel.setHorizon(30);
        QVERIFY(!panel.chart()->scrollBar());
    }

    void panelFollowsItsState() {
        SVStaffForecastPanel panel(panelReply(), false);
        panel.resize(900, 900);
        QCOMPARE(panel.state().horizon, 7);
        QCOMPARE(panel.totalLabel()->text(), QStringLiteral("701.8"));
        // The panel itself is never shown, so isVisible() would be false for its children.
        // isVisibleTo asks whether a child would appear if the panel did.
        QVERIFY(!panel.insufficientHistory()->isVisibleTo(&panel));
        QVERIFY(panel.chart()->isVisibleTo(&panel));
        QCOMPARE(panel.chart()->height(), 210);
        QCOMPARE(panel.chart()->accessibleName(), QStringLiteral("上传照片数，预测曲线"));
        // 7 days: one observed hour, not complete.
        QVERIFY(panel.errorSummary()->isVisibleTo(&panel));
        QCOMPARE(panel.errorSummary()->title(), QStringLiteral("已发生时段的误差"));
        // The value comes from the comparison's percentage field, set to 12.5 in panelEvaluation.
        QCOMPARE(panel.errorSummary()->valueText(3), QStringLiteral("12.5%"));
        // 3 days: nothing observed yet, so the archived text although comparisons exist.
        panel.setHorizon(3);
        QVERIFY(!panel.errorSummary()->isVisibleTo(&panel));
        QVERIFY(panel.archivedLabel()->isVisibleTo(&panel));

        // 30 days starts in 6-hour mode; "按天", then 7 and back to 30 keeps the daily view.
        panel.setHorizon(30);
        QVERIFY(panel.granularityPicker()->isVisibleTo(&panel));
        QCOMPARE(panel.legendLabel()->text(), QStringLiteral("每个点表示6小时内的预计数量。"));
        // With no selection the first detail point applies. It closes its period, so the line runs
        // from asof, 15:05, to six hours later, 21:05. In daily mode the same rule gives 15:05 to
        // 15:05 of the next day.
        QCOMPARE(panel.periodLabel()->text(), QStringLiteral("11月5日 下午3:05 — 11月5日 下午9:05"));
        panel.setSixHourDetail(false);
        panel.setHorizon(7);
        panel.setHorizon(30);
        QCOMPARE(panel.legendLabel()->text(), QStringLiteral("虚线为预测，阴影为预计范围。"));
        QCOMPARE(panel.periodLabel()->text(), QStringLiteral("11月5日 下午3:05 — 11月6日 下午3:05"));
        // Picks the third daily point: 10 + 3 predicted, with a range from 8 + 3 to 12 + 3.
        panel.selectForecastDate(double(kPanelAsof + 3 * kPanelDay));
        QCOMPARE(panel.predictedLabel()->text(), QStringLiteral("13.0 张"));
        QCOMPARE(panel.rangeLabel()->text(), QStringLiteral("11.0 – 15.0 张"));
        // A change of metric drops the selection; reviews has an empty detail list: no picker.
        panel.setMetric(SVStaffForecastMetric::reviews);
        QVERIFY(!panel.state().selectedForecastDate);
        QVERIFY(!panel.granularityPicker()->isVisibleTo(&panel));
        QCOMPARE(panel.totalLabel()->text(), QStringLiteral("0.0"));
        // No series: "—", no chart, still the footnote.
        panel.setMetric(SVStaffForecastMetric::appeals);
        QCOMPARE(panel.totalLabel()->text(), QStringLiteral("—"));
        QVERIFY(!panel.chart()->isVisibleTo(&panel));
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("metricFootnote"))->text(),
                 QStringLiteral("按申诉提交时间计数。"));
    }

    // The two rows sit on either side of the limit: seven training days are enough, six are not.
    // The notice and the chart take each other's place, so one is visible exactly when the other
    // is not.
    void historyThreshold_data() {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<bool>("charted");
        QTest::newRow("6 days") << qint64(6) << false;
        QTest::newRow("7 days") << qint64(7) << true;
    }
    void historyThreshold() {
        QFETCH(qint64, days);
        QFETCH(bool, charted);
        SVStaffForecastResponse reply = panelReply();
        reply.training_days = days;
        SVStaffForecastPanel panel(reply, false);
        QCOMPARE(panel.insufficientHistory()->isVisibleTo(&panel), !charted);
        QCOMPARE(panel.chart()->isVisibleTo(&panel), charted);
    }

    // The second constructor argument gates the card: with false there is none although the reply
    // carries past24. With true the card still depends on the metric and goes away when past24 has
    // no comparison for it.
    void backtestCard() {
        SVStaffForecastResponse reply = panelReply();
        SVStaffForecastPanel hidden(reply, false);
        QVERIFY(!hidden.backtestCard());
        SVStaffForecastPanel panel(reply, true);
        QVERIFY(panel.backtestCard());
        QCOMPARE(panel.backtestCard()->summary()->title(), QStringLiteral("上传照片数"));
        QVERIFY(!panel.backtestCard()->reconstructionNote());
        panel.setMetric(SVStaffForecastMetric::appeals); // past24 has no appeals
        QVERIFY(!panel.backtestCard());

        // Changed after the panels above were checked. The card below is built directly from this
        // evaluation, without the panel deciding whether to show it.
        reply.past24->reconstructed = true;
        reply.past24->observed_hours = 0; // the card does not read it
        SVStaffBacktestCard card(SVStaffForecastMetric::uploads, *reply.past24,
                                 reply.past24->metrics.value(QStringLiteral("uploads")));
        QVERIFY(card.reconstructionNote());
        // Runs from the evaluation's asof to its end, which panelEvaluation places exactly one day
        // apart.
        QCOMPARE(card.windowLine()->text(), QStringLiteral("11月4日 下午3:05 — 11月5日 下午3:05"));
        QCOMPARE(card.chart()->seriesCount(), 2); // predicted and actual
    }

    // The language is set before the panel is built, so the texts must be right from construction,
    // with no LanguageChange event. The title is the one for the partly observed seven-day
    // evaluation, the legend the one for daily points.
    void englishTexts() {
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        SVStaffForecastPanel panel(panelReply(), false);
        QCOMPARE(panel.errorSummary()->title(), QStringLiteral("Error over elapsed periods"));
        QCOMPARE(panel.legendLabel()->text(),
                 QStringLiteral("Dashed line: forecast. Shaded area: expected range."));
    }
};

SKYVANE_TEST_MAIN(TestStaffForecastPanel)

#include "tst_staffforecastpanel.moc"
