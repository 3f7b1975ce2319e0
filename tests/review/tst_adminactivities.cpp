/*
 * Runs the staff activity page, MacAdminActivities, against a scripted local server and compares
 * its requests, rows, selection, error display and footer with what the scripted replies should
 * produce. The JSON builders make list replies, and the class installs them before a page loads. A
 * test then acts through the page's own buttons, table and search field, or calls load() and
 * awaits it when the order of two replies matters. Server and session are shared by the tests, so
 * init() sets the default replies and signs a reviewer in before each data row, and cleanup() ends
 * that session.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminActivities.h"
#include "review/MacAdminActivityInformationView.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// `extra` is pasted in before the closing brace, so it must start with its own comma. Nothing is
// escaped, so a quote or backslash in `title` would break the JSON. For example, (8, "b") gives
// {"id":8,"status":"pending","title":"b"}.
QByteArray activityRowJSON(qint64 id, const QByteArray& title, const QByteArray& extra = {}) {
    QByteArray row = R"({"id":)" + QByteArray::number(id) + R"(,"status":"pending")";
    // A null title leaves the key out, while an empty or blank one is still written. That keeps
    // "no title" and "blank title" apart as two different inputs.
    if (!title.isNull())
        row += R"(,"title":")" + title + "\"";
    return row + extra + '}';
}

// The two modes read their rows under different keys: "activities" for the pending list and "data"
// for the list of all activities. The rows are joined as they are, so each must already be a
// complete JSON object.
QByteArray activitiesReplyJSON(const QList<QByteArray>& rows, const char* key = "activities") {
    QByteArray out = R"({"success":true,")" + QByteArray(key) + R"(":[)";
    for (qsizetype i = 0; i < rows.size(); ++i)
        out += (i ? "," : "") + rows.at(i);
    return out + "]}";
}

// Reduces rows to their ids in list order, so one comparison checks membership, order and
// duplicates together.
QList<qint64> activityIDs(const QList<AdminActivityItem>& activities) {
    QList<qint64> out;
    for (const AdminActivityItem& activity : activities)
        out.append(activity.id);
    return out;
}

const QString kPendingActivitiesPath = QStringLiteral("api/get_activities.php");

} // namespace

// Each test builds its own page, so selection, search text and errors don't carry over between
// tests. Only the server object and the shared session live longer.
class TestAdminActivities : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Queues a reply instead of replacing the standing one, so two overlapping loads can be given
    // different rows. `delayMs` holds the reply back, which lets a later request finish before an
    // earlier one.
    void answerPending(const QList<QByteArray>& rows, int delayMs = 0) {
        ScriptedReply reply = ScriptedReply::json(activitiesReplyJSON(rows));
        reply.delayMs = delayMs;
        server->enqueueReply("GET", kPendingActivitiesPath, reply);
    }

    // A pending-mode page with the rows loaded once, not shown.
    std::unique_ptr<MacAdminActivities> loadedActivities(const QList<QByteArray>& rows) {
        // The page is loaded without being shown, because showing it starts a load of its own.
        // Tests that count requests or control their order rely on this.
        auto page = std::make_unique<MacAdminActivities>(false);
        server->setReply("GET", kPendingActivitiesPath, ScriptedReply::json(activitiesReplyJSON(rows)));
        auto loading = page->load();
        awaitVoid(std::move(loading));
        return page;
    }

    // Each row covers a different way to fill in the visible text. Row 1 has a creator and a
    // location, row 2 is online with only a username, row 3 has a blank title, and row 4 has an
    // airport in place of a location. The flags come as the number 1 in row 2 and as the text "1"
    // in row 4.
    QList<QByteArray> fourActivities() const {
        return {activityRowJSON(1, "虹桥拍机", R"(,"creator_username":"alice","location":"上海虹桥")"),
                activityRowJSON(2, "夜航分享", R"(,"username":"bob","is_online":1)"),
                activityRowJSON(3, "  ", R"(,"description":"  ","content":"")"),
                activityRowJSON(4, "支线小组", R"(,"airport_name":"成都双流","is_photography_group":"1")")};
    }

private Q_SLOTS:
    // The credential store is replaced by one in memory before the first sign-in, so the tests
    // don't touch the credentials kept on the machine. The server is a child of the test object
    // and is deleted with it.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Runs before each data row, not just once per test function. Clearing the recorded requests
    // makes counts start at zero, and setting both replies again undoes a refusal that an earlier
    // test installed.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        server->setReply("GET", kPendingActivitiesPath, ScriptedReply::json(activitiesReplyJSON({})));
        server->setReply("POST", QStringLiteral("api/handle_activity.php"),
                         ScriptedReply::json(R"({"success":true,"message":"ok"})"));
        signInStaff(1, QStringLiteral("reviewer"));
    }

    void cleanup() { MacSession::shared().expire(); }

    void eachModeRequestsItsList_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("pending") << false << kPendingActivitiesPath << QByteArray("status=pending")
                                 << QByteArray("activities");
        QTest::newRow("all") << true << QStringLiteral("api/admin_activity_manage.php")
                             << QByteArray("action=list_all") << QByteArray("data");
    }

    // Follows one load from request to rows in both modes, then checks which controls the mode
    // offers.
    void eachModeRequestsItsList() {
        QFETCH(bool, all);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, key);
        ScriptedReply reply = ScriptedReply::json(
            activitiesReplyJSON({activityRowJSON(7, "a"), activityRowJSON(8, "b")}, key.constData()));
        // The delay leaves time to see the loading state: the request has arrived, but its reply
        // is still 300 ms away. With an immediate reply the spinner checks would race against the
        // rows.
        reply.delayMs = 300;
        server->setReply("GET", path, reply);
        MacAdminActivities page(all);
        page.show();
        const std::optional<RecordedRequest> listing = server->waitForRequest("GET", path);
        QVERIFY(listing);
        QVERIFY(page.loading());
        QVERIFY(page.spinner()->isVisible());
        QVERIFY(!page.emptyView()->isVisible());
        QTRY_COMPARE(activityIDs(page.items()), (QList<qint64>{7, 8}));
        QVERIFY(!page.loading());
        QVERIFY(!page.spinner()->isVisible());
        QCOMPARE(listing->rawQuery, query);
        QCOMPARE(page.pageTitle(), all ? QStringLiteral("全部活动") : QStringLiteral("待审核活动"));
        // The decision buttons must be absent in the mode for all activities, not merely disabled,
        // so the pointer is expected to be null exactly when `all` is true. The lookup by object
        // name confirms that no such button sits elsewhere in the page.
        QCOMPARE(page.approveButton() == nullptr, all);
        QCOMPARE(page.rejectButton() == nullptr, all);
        QCOMPARE(page.findChild<QToolButton*>(QStringLiteral("adminActivitiesApprove")) == nullptr, all);
        QCOMPARE(page.footerLabel()->text(), QStringLiteral("共 2 个活动"));
    }

    // Of the ids 3, 0, 3, -2, 5 only 3 and 5 may remain. The first row with id 3 wins, so its
    // title is "first", and the table must have as many rows as the list.
    void repeatedAndInvalidIDsAreDropped() {
        auto page = loadedActivities({activityRowJSON(3, "first"), activityRowJSON(0, "zero"),
                                      activityRowJSON(3, "second"), activityRowJSON(-2, "negative"),
                                      activityRowJSON(5, "five")});
        QCOMPARE(activityIDs(page->items()), (QList<qint64>{3, 5}));
        QCOMPARE(page->items().first().title, std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(page->table()->rowCount(), 2);
    }

    void staleAndOtherMemberRepliesChangeNothing() {
        auto page = std::make_unique<MacAdminActivities>(false);
        answerPending({activityRowJSON(1, "old")}, 400);
        auto older = page->load();
        // The older request has to reach the server before the next reply is queued. Otherwise the
        // two loads could take each other's replies and the test would prove nothing about
        // lateness.
        QVERIFY(server->waitForRequest("GET", kPendingActivitiesPath));
        answerPending({activityRowJSON(2, "new")});
        auto newer = page->load();
        awaitVoid(std::move(newer));
        QCOMPARE(activityIDs(page->items()), QList<qint64>{2});
        QVERIFY(!page->loading());
        // Waits for the 400 ms reply to come in after the newer one has been applied. Id 1 must
        // not replace id 2, and the finished older load must not disturb the loading state.
        awaitVoid(std::move(older));
        QCOMPARE(activityIDs(page->items()), QList<qint64>{2});
        QVERIFY(!page->loading());

        // Another member signs in during the load: neither the rows nor a failure stay behind.
        qint64 nextMember = 10;
        // One pass has a successful reply and one a refusal, since either could leak into the next
        // member's page. The members get ids 10 and 11, so each sign-in during a load really
        // changes the account.
        for (const QByteArray& body : {activitiesReplyJSON({activityRowJSON(3, "someone else's")}),
                                       QByteArray(R"({"success":false,"message":"不是你的"})")}) {
            ScriptedReply slow = ScriptedReply::json(body);
            slow.delayMs = 300;
            server->enqueueReply("GET", kPendingActivitiesPath, slow);
            auto switched = page->load();
            signInStaff(nextMember++, QStringLiteral("reviewer"));
            awaitVoid(std::move(switched));
            QCOMPARE(activityIDs(page->items()), QList<qint64>{2});
            QVERIFY(!page->loadError());
            QVERIFY(!page->action()->message());
        }
    }

    void failuresShowTheErrorViewOrTheAlert_data() {
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list, refused")
            << false << QByteArray(R"({"success":false,"message":"维护中"})") << QStringLiteral("维护中");
        QTest::newRow("empty list, no message")
            << false << QByteArray(R"({"success":false})") << QStringLiteral("加载失败");
        QTest::newRow("rows shown, refused")
            << true << QByteArray(R"({"success":false,"message":"维护中"})") << QStringLiteral("维护中");
    }

    // A failed load is shown in one of two places. With no rows the error view takes the page, and
    // with rows they stay and the message goes to the alert. A refusal without a message falls
    // back to "加载失败".
    void failuresShowTheErrorViewOrTheAlert() {
        QFETCH(bool, withRows);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        auto page = loadedActivities(withRows ? fourActivities() : QList<QByteArray>{});
        page->show();
        QTRY_VERIFY(!page->loading()); // the shown page's own first load
        // Set only after the page's first load has ended, so the failure belongs to refresh() and
        // the rows are already in place.
        server->setReply("GET", kPendingActivitiesPath, ScriptedReply::json(body));
        page->refresh();
        QTRY_COMPARE(page->loadError(), std::optional<QString>(message));
        QVERIFY(!page->loading());
        QCOMPARE(page->errorView()->isVisible(), !withRows);
        QCOMPARE(page->action()->message(), withRows ? std::optional<QString>(message) : std::nullopt);
        QCOMPARE(page->items().size(), withRows ? 4 : 0);
        if (withRows)
            return;
        QCOMPARE(page->errorView()->message(), message);
        QVERIFY(!page->emptyView()->isVisible());
        server->setReply("GET", kPendingActivitiesPath,
                         ScriptedReply::json(activitiesReplyJSON(fourActivities())));
        // Retrying has to clear the stored error as well as bring the rows, otherwise the error
        // view would stay over a filled list.
        page->errorView()->retryButton()->click();
        QTRY_COMPARE(page->items().size(), 4);
        QVERIFY(!page->loadError());
        QVERIFY(!page->errorView()->isVisible());
    }

    void theSearchTrimsAndLetsAHiddenSelectionGo_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("blank") << QStringLiteral("  ") << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("trimmed title") << QStringLiteral("  虹桥 ") << QList<qint64>{1};
        QTest::newRow("online place") << QStringLiteral("线上") << QList<qint64>{2};
        QTest::newRow("creator, any case") << QStringLiteral("BOB") << QList<qint64>{2};
        QTest::newRow("fallback title") << QStringLiteral("活动 #3") << QList<qint64>{3};
        QTest::newRow("airport as place") << QStringLiteral("双流") << QList<qint64>{4};
    }

    // Row 0 (id 1) is selected before the text is typed. "  虹桥 " is trimmed and still matches it,
    // so the selection stays. "BOB" matches only id 2, so the selection, the information view and
    // the enabled approve button must go together, or a decision could hit a row the user can't
    // see.
    void theSearchTrimsAndLetsAHiddenSelectionGo() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        auto page = loadedActivities(fourActivities());
        page->table()->selectRow(0);
        QCOMPARE(page->selection(), std::optional<qint64>(1));
        QVERIFY(page->informationView());
        page->searchField()->setText(query);
        QCOMPARE(activityIDs(page->visibleItems()), expected);
        QCOMPARE(page->footerLabel()->text(), QStringLiteral("共 %1 个活动").arg(expected.size()));
        const bool stillShown = expected.contains(1);
        QCOMPARE(page->selection().has_value(), stillShown);
        QCOMPARE(page->informationView() != nullptr, stillShown);
        QCOMPARE(page->approveButton()->isEnabled(), stillShown);
    }

    void decisionsRemoveRowsWithoutAReload_data() {
        QTest::addColumn<bool>("approve");
        QTest::newRow("approve") << true;
        QTest::newRow("reject") << false;
    }

    // A decision posts the id and the action as JSON, then takes the row out locally. Deciding on
    // id 2 leaves 1, 3 and 4, with nothing selected.
    void decisionsRemoveRowsWithoutAReload() {
        QFETCH(bool, approve);
        auto page = loadedActivities(fourActivities());
        page->setSelection(2);
        QCOMPARE(page->informationView()->activity().id, 2);
        (approve ? page->approveButton() : page->rejectButton())->click();
        QTRY_VERIFY(!page->action()->busy());
        const QJsonObject body =
            QJsonDocument::fromJson(server->requestsTo(QStringLiteral("api/handle_activity.php")).last().body)
                .object();
        QCOMPARE(body.value(QStringLiteral("id")).toInteger(), 2);
        QCOMPARE(body.value(QStringLiteral("action")).toString(),
                 approve ? QStringLiteral("approve") : QStringLiteral("reject"));
        QCOMPARE(activityIDs(page->items()), (QList<qint64>{1, 3, 4}));
        QVERIFY(!page->selection());
        QVERIFY(!page->informationView());
        QCOMPARE(page->footerLabel()->text(), QStringLiteral("共 3 个活动"));
        // The single request is the initial load, which proves that the row vanished without the
        // list being fetched again.
        QCOMPARE(server->requestsTo(kPendingActivitiesPath).size(), 1);

        // A refused decision keeps the activity listed and selected.
        server->setReply("POST", QStringLiteral("api/handle_activity.php"),
                         ScriptedReply::json(R"({"success":false})"));
        page->setSelection(3);
        page->approveSelected();
        QTRY_VERIFY(!page->action()->busy());
        QCOMPARE(page->action()->message(), std::optional<QString>(QStringLiteral("操作失败")));
        QCOMPARE(activityIDs(page->items()), (QList<qint64>{1, 3, 4}));
        QCOMPARE(page->selection(), std::optional<qint64>(3));
    }

    // The failed load leaves its row in place, so the error is kept but not shown in the view.
    // Approving the last row empties the list, and the stored text must then appear.
    void theErrorTextWaitsUntilTheListEmpties() {
        auto page = loadedActivities({activityRowJSON(1, "only")});
        server->setReply("GET", kPendingActivitiesPath,
                         ScriptedReply::json(R"({"success":false,"message":"维护中"})"));
        auto failing = page->load();
        awaitVoid(std::move(failing));
        page->action()->setMessage(std::nullopt);
        // The page is never shown, so isVisible() would be false for its children in any case.
        // isHidden() reads the widget's own hidden state and works here.
        QVERIFY(page->errorView()->isHidden());
        page->setSelection(1);
        page->approveSelected();
        QTRY_VERIFY(page->items().isEmpty());
        QVERIFY(!page->errorView()->isHidden());
        QCOMPARE(page->errorView()->message(), QStringLiteral("维护中"));
    }
};

SKYVANE_TEST_MAIN(TestAdminActivities)
#include "tst_adminactivities.moc"
