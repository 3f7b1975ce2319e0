/*
 * Checks what four console table pages do when a refresh fails because the server drops the
 * connection. Each data row names a page, its listing path and a reply with two entries; a factory
 * wraps the page in a common handle so that one test body can drive them all. The body loads the
 * rows, moves the API base to a server that drops its requests, and expects one alert with the
 * rows kept. It then dismisses the alert, returns to the first server and expects a clean refresh.
 */
#include "support/TestMain.h"

#include "admin/MacAdminHotspots.h"
#include "admin/MacAdminUsers.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminAppeals.h"
#include "review/MacAdminPhotos.h"
#include "review/ReviewConsoleSupport.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"

#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// One console table page as the test drives it: its rows, its "刷新" and its alert's state.
struct ConsoleTablePage {
    // Owns the page. The refresh and action pointers and the pointer captured in rows all lead
    // into that same page, so they are valid only as long as this widget lives.
    std::unique_ptr<QWidget> widget;
    std::function<qsizetype()> rows;
    QToolButton* refresh = nullptr;
    MacActionState* action = nullptr;
};

// Every console table page has the same refresh button and alert; only how it counts its rows
// differs.
template <typename Page, typename Rows> ConsoleTablePage consoleTablePage(Page* page, Rows rows) {
    // Takes ownership of the page passed in. The raw pointer stays usable in the lambda because
    // the widget pointer keeps the page alive, and moving the struct does not move the page.
    ConsoleTablePage made;
    made.rows = [page, rows] { return qsizetype(rows(page)); };
    made.refresh = page->refreshButton();
    made.action = page->action();
    made.widget.reset(page);
    return made;
}

// Any name other than the first three gives the appeals page, so a new data row needs its own
// branch here or it silently tests appeals.
ConsoleTablePage makeConsoleTablePage(const QString& name) {
    if (name == u"users")
        return consoleTablePage(new MacAdminUsers(),
                                [](MacAdminUsers* page) { return page->users().size(); });
    if (name == u"hotspots")
        return consoleTablePage(new MacAdminHotspots(),
                                [](MacAdminHotspots* page) { return page->items().size(); });
    if (name == u"photos")
        return consoleTablePage(new MacAdminPhotos(QStringLiteral("pending"), QStringLiteral("first")),
                                [](MacAdminPhotos* page) { return page->photos().size(); });
    return consoleTablePage(new MacAdminAppeals(),
                            [](MacAdminAppeals* page) { return page->items().size(); });
}

} // namespace

// The console's table pages, whose load failures go to the shared alert, with the server gone:
// one alert for one failure, over the rows the page already showed.
class TestConsoleServerDown : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<ManualClock> clock;

private Q_SLOTS:
    // Signs in once for the whole run; cleanup leaves the session alone, so the later rows still
    // have their administrator.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        signInStaff(31, QStringLiteral("admin"));
    }
    // Setting the API base again matters: a row that fails midway leaves it pointing at its local
    // dropping server, which is gone by then.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }
    void cleanup() { Clock::setShared(std::make_shared<SystemClock>()); }

    // Every reply holds exactly two entries, the count the test body expects before, during and
    // after the outage.
    void failedRefreshShowsOneAlertOverTheRows_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("users") << QStringLiteral("users") << QStringLiteral("api/get_users.php")
                               << QByteArray(R"({"success":true,"users":[{"id":1,"username":"ann"},)"
                                             R"({"id":2,"username":"bob"}]})");
        QTest::newRow("hotspots")
            << QStringLiteral("hotspots") << QStringLiteral("api/admin_hotspots.php")
            << QByteArray(R"({"success":true,"data":[)"
                          R"({"id":1,"title":"a","body":"x","photos":[],"registrations":[],"version":1},)"
                          R"({"id":2,"title":"b","body":"y","photos":[],"registrations":[],"version":1}]})");
        QTest::newRow("pending photos") << QStringLiteral("photos") << QStringLiteral("api/get_photos.php")
                                        << queueReplyJSON({queueRowJSON(1, "one"), queueRowJSON(2, "two")});
        QTest::newRow("appeals") << QStringLiteral("appeals") << QStringLiteral("api/get_appeals.php")
                                 << QByteArray(R"({"success":true,"appeals":[{"id":1,"photo_title":"a"},)"
                                               R"({"id":2,"photo_title":"b"}]})");
    }
    void failedRefreshShowsOneAlertOverTheRows() {
        QFETCH(QString, page);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        server->setReply("GET", path, ScriptedReply::json(reply));
        ConsoleTablePage shown = makeConsoleTablePage(page);
        shown.widget->resize(1100, 700);
        shown.widget->show();
        // The pages read the manual clock, so a load that waits for a pause would not start
        // without this step.
        clock->advance(1000); // past any search pause
        QTRY_COMPARE(shown.rows(), qsizetype(2));
        // The button must be usable again before the outage begins; a click on a disabled button
        // does nothing.
        QTRY_VERIFY(shown.refresh->isEnabled());

        // A second server stands in for the outage, so the first keeps its scripted reply for the
        // recovery at the end.
        FakeServer down;
        down.setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        down.useAsApiBase();
        // Created after the good load and just before the click, so it counts alerts from the
        // failed refresh onwards.
        MessageBoxCounter alerts;
        shown.refresh->click();
        QTRY_VERIFY(shown.action->message() && shown.refresh->isEnabled());
        QTRY_COMPARE(visibleMessageBoxes().size(), 1);
        holdForShot(qPrintable(QStringLiteral("console-down-") + page));
        // Complements the check of visible boxes: a second alert that had opened and closed again
        // would still be in this total.
        QCOMPARE(alerts.shown(), 1);
        QCOMPARE(visibleMessageBoxes().constFirst()->text(), *shown.action->message());
        // The failure must not empty the table; the rows of the earlier load stay under the alert.
        QCOMPARE(shown.rows(), qsizetype(2));

        // "确定", then the server is back: "刷新" brings the rows and no alert.
        visibleMessageBoxes().constFirst()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QTRY_VERIFY(visibleMessageBoxes().isEmpty());
        // Dismissing the alert clears the stored message, so the check after the recovery cannot
        // be looking at the old failure.
        QVERIFY(!shown.action->message());
        server->useAsApiBase();
        // Forgets the requests of the first load; otherwise waitForRequest could be satisfied by
        // one of those instead of the new refresh.
        server->clearRequests();
        shown.refresh->click();
        QVERIFY(server->waitForRequest("GET", path, 15000));
        QTRY_VERIFY(shown.refresh->isEnabled());
        QCOMPARE(shown.rows(), qsizetype(2));
        // The total is still the one alert from the outage, so the successful refresh raised none.
        QCOMPARE(alerts.shown(), 1);
        QVERIFY(!shown.action->message());
    }
};

SKYVANE_TEST_MAIN(TestConsoleServerDown)
#include "tst_consoleserverdown.moc"
