#include "support/TestMain.h"

#include "admin/MacStaffStatisticsContent.h"
#include "admin/ReviewTeamViews.h"
#include "admin/SVStaffDataView.h"
#include "admin/SVStaffForecastPanel.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "review/ReviewConsoleSupport.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacErrorView.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {

QByteArray dataViewForecast(qint64 viewer, bool success = true, bool canBacktest = false) {
    const QByteArray point = R"({"time": 1793948700, "predicted": 5})";
    return QByteArray(R"({"success": )") + (success ? "true" : "false") + R"(, "viewer_id": )" +
           QByteArray::number(viewer) + R"(, "can_backtest": )" + (canBacktest ? "true" : "false") +
           R"(, "asof": 1793862300, "forecast_id": 1, "training_days": 30, "forecasts": {"uploads": {"7": {"points": [)" +
           point + R"(], "total": 5}}}, "errors": {}, "past24": {"asof": 1793775900, "end": 1793862300,
           "observed_hours": 24, "complete": true, "metrics": {"uploads": {"predicted": 1, "actual": 1,
           "difference": 0, "absolute_error": 0, "points": []}}}})";
}

const QByteArray kDataViewHub = R"({"success": true, "review": {"total_reviewed": 12}})";

} // namespace

class TestStaffDataView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<ManualClock> clock;

    // Held replies wait for server->releaseHeldReplies().
    void answer(const QByteArray& forecast, const QByteArray& hub = kDataViewHub, bool held = false) {
        ScriptedReply forecastReply = ScriptedReply::json(forecast);
        forecastReply.held = held;
        server->setReply("GET", QStringLiteral("api/staff_data_forecast.php"), forecastReply);
        ScriptedReply hubReply = ScriptedReply::json(hub);
        hubReply.held = held;
        server->setReply("GET", QStringLiteral("api/admin_stats_dashboard.php"), hubReply);
    }
    int forecastRequests() const {
        return int(server->requestsTo(QStringLiteral("api/staff_data_forecast.php")).size());
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        signInStaff(31, QStringLiteral("admin"));
    }
    void init() {
        server->useAsApiBase(); // a test that took the server away may have failed midway
        server->clearRequests();
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }
    void cleanup() {
        Clock::setShared(std::make_shared<SystemClock>());
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
    }

    // Both requests leave together; the forecast then the hub are applied; the next load comes
    // 60 s after the previous one ended.
    void loadsBothSideBySideAndAgainAfterAMinute() {
        answer(dataViewForecast(31, true, true), kDataViewHub, true);
        SVStaffDataView page(31, true);
        page.show();
        QVERIFY(page.loading());
        QVERIFY(page.progressIndicator()->isVisible());
        // The statistics under the forecast ask the same endpoint for other actions.
        const auto hubRequests = [this] {
            int count = 0;
            for (const RecordedRequest& request :
                 server->requestsTo(QStringLiteral("api/admin_stats_dashboard.php")))
                count += request.rawQuery == "action=hub" ? 1 : 0;
            return count;
        };
        // Neither is answered before both have come: a page that sent one only after the other's
        // answer would never send it.
        QTRY_COMPARE(hubRequests(), 1);
        QCOMPARE(forecastRequests(), 1);
        QVERIFY(page.loading());
        const RecordedRequest sent =
            server->requestsTo(QStringLiteral("api/staff_data_forecast.php")).first();
        QCOMPARE(sent.rawQuery, QByteArray("expected_user_id=31"));
        answer(dataViewForecast(31, true, true));
        server->releaseHeldReplies();
        QTRY_VERIFY(!page.loading());
        QVERIFY(page.forecast());
        QVERIFY(page.hub());
        QCOMPARE(page.statistics()->hub()->review->totalReviewed, 12);
        QVERIFY(page.panel());
        QVERIFY(page.panel()->backtestCard()); // administrator and can_backtest
        QVERIFY(!page.progressIndicator()->isVisible());

        clock->advance(SVStaffDataView::kReloadIntervalMs - 1);
        QTest::qWait(50);
        QCOMPARE(forecastRequests(), 1);
        clock->advance(1);
        QTRY_COMPARE(forecastRequests(), 2);
    }

    void backtestNeedsAdministratorAndOffer_data() {
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<bool>("canBacktest");
        QTest::newRow("admin without offer") << true << false;
        QTest::newRow("reviewer with offer") << false << true;
    }
    void backtestNeedsAdministratorAndOffer() {
        QFETCH(bool, isAdmin);
        QFETCH(bool, canBacktest);
        answer(dataViewForecast(31, true, canBacktest));
        SVStaffDataView page(31, isAdmin);
        page.show();
        QTRY_VERIFY(page.panel());
        QVERIFY(!page.panel()->backtestCard());
    }

    void failuresShowUnderTheKeptForecast() {
        answer(dataViewForecast(31));
        SVStaffDataView page(31, false);
        page.show();
        QTRY_VERIFY(page.forecast());
        // success false: the page's own text, the forecast kept.
        answer(dataViewForecast(31, false));
        page.retry();
        QTRY_VERIFY(page.errorMessage());
        QCOMPARE(*page.errorMessage(), QStringLiteral("预测数据暂时无法加载"));
        QVERIFY(page.panel());
        QVERIFY(page.errorView()->retryButton()->isVisible());
        // A reply that does not decode: the request routine's text.
        answer(R"({"success": true})");
        page.retry();
        QTRY_COMPARE(page.errorMessage().value_or(QString()),
                     QStringLiteral("服务器返回异常页面，请稍后重试"));
        QVERIFY(page.panel());
        // The next good load clears the error.
        answer(dataViewForecast(31));
        page.errorView()->retryButton()->click();
        QTRY_VERIFY(!page.errorMessage());
    }

    // With the server gone, each block says so once and keeps what it showed: the forecast and the
    // review team inline with "重试", the statistics in their one alert. The minute's reload adds
    // nothing; "重试" with the server back takes each line away.
    void serverDownShowsEachFailureOnce() {
        answer(dataViewForecast(31));
        server->setReply("GET", QStringLiteral("api/admin_review_team.php"),
                         ScriptedReply::json(R"({"success": true, "members": [{"id": 2, "username": "alice",
                            "role": "reviewer", "availability": "active", "version": 3, "reviewed_count": 5,
                            "daily_average": 1}]})"));
        SVStaffDataView page(31, true);
        page.resize(1100, 900);
        page.show();
        AdminReviewTeamView* team = page.statistics()->teamView();
        QVERIFY(team);
        QTRY_VERIFY(page.forecast() && !page.loading() && team->loaded());
        QVERIFY(visibleErrorViews(page).isEmpty());

        FakeServer down;
        down.setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        down.useAsApiBase();
        MessageBoxCounter alerts;
        page.refreshAction()->trigger();
        team->refreshButton()->click();
        page.statistics()->setRange(QStringLiteral("1m"));
        QTRY_VERIFY(page.errorMessage() && team->errorMessage() && alerts.shown() == 1 && !page.loading() &&
                    !team->loading());
        holdForShot("staffdata-down");
        // The review team keeps its own red line with "重试".
        QCOMPARE(visibleErrorViews(page).size(), 1);
        QCOMPARE(visibleMessageBoxes().size(), 1);
        QCOMPARE(page.errorView()->message(), page.errorMessage().value_or(QString()));
        QVERIFY(page.errorView()->isVisible());
        QVERIFY(team->errorLabel()->isVisible());
        QVERIFY(team->retryButton()->isVisible());
        // The forecast and the rows stay on screen under their lines.
        QVERIFY(page.panel() && page.panel()->isVisible());
        QCOMPARE(team->members().size(), 1);
        QVERIFY(team->table()->isVisible());

        const qsizetype asked = down.requestsTo(QStringLiteral("api/staff_data_forecast.php")).size();
        clock->advance(SVStaffDataView::kReloadIntervalMs);
        QTRY_VERIFY(down.requestsTo(QStringLiteral("api/staff_data_forecast.php")).size() > asked &&
                    !page.loading());
        QCOMPARE(visibleErrorViews(page).size(), 1);
        QCOMPARE(alerts.shown(), 1);

        server->useAsApiBase();
        page.errorView()->retryButton()->click();
        team->retryButton()->click();
        QTRY_VERIFY(visibleErrorViews(page).isEmpty() && !team->errorLabel()->isVisible());
        QVERIFY(!page.errorMessage());
        QVERIFY(!team->errorMessage());
        QVERIFY(page.panel()->isVisible());
        QVERIFY(team->table()->isVisible());
    }

    void replyForAnotherViewerAppliesNothing() {
        answer(dataViewForecast(99));
        SVStaffDataView page(31, true);
        page.show();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(forecastRequests(), 1);
        QVERIFY(!page.forecast());
        QVERIFY(!page.hub()); // the hub of that load is dropped with it
        QVERIFY(!page.errorMessage());
        QVERIFY(!page.progressIndicator()->isVisible());
    }

    void onlyTheNewestLoadApplies() {
        answer(dataViewForecast(31), kDataViewHub, true);
        SVStaffDataView page(31, false);
        page.show();
        QTRY_COMPARE(forecastRequests(), 1);
        answer(dataViewForecast(31, false), R"({"success": false})");
        page.retry(); // newer, answers first with a failure
        QTRY_VERIFY(page.errorMessage());
        // The older load's success arrives later and must not clear the error or show a forecast.
        server->releaseHeldReplies();
        QTest::qWait(450);
        QVERIFY(!page.loading());
        QVERIFY(!page.forecast());
        QVERIFY(page.errorMessage());
        QVERIFY(!page.hub()->success);
    }

    // Another member signs in while the page is open: both replies go at once, then load again.
    void memberChangeClearsBothReplies() {
        answer(dataViewForecast(31));
        SVStaffDataView page(31, true);
        page.show();
        QTRY_VERIFY(page.forecast() && page.hub());
        signInStaff(32, QStringLiteral("admin"));
        QVERIFY(!page.forecast());
        QVERIFY(!page.hub());
        QVERIFY(!page.panel());
        QTRY_COMPARE(forecastRequests(), 2);
        signInStaff(31, QStringLiteral("admin"));
    }

    void refreshActionHasTheUsualKeys() {
        answer(dataViewForecast(31));
        SVStaffDataView page(31, false);
        const QList<QKeySequence> keys = page.refreshAction()->shortcuts();
        QVERIFY(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_R)));
        QVERIFY(keys.contains(QKeySequence(Qt::Key_F5)));
        QVERIFY(page.actions().contains(page.refreshAction()));
    }

    void englishTexts() {
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        answer(dataViewForecast(31, false));
        SVStaffDataView page(31, false);
        page.show();
        QTRY_VERIFY(page.errorMessage());
        QCOMPARE(*page.errorMessage(), QStringLiteral("The forecast cannot be loaded right now"));
        QCOMPARE(page.errorView()->retryButton()->text(), QStringLiteral("Retry"));
    }
};

SKYVANE_TEST_MAIN(TestStaffDataView)

#include "tst_staffdataview.moc"
