/*
 * Checks the upload quota page: its statistics, the password-protected actions and the user
 * search, all against a fake HTTP server. One path serves both the statistics (GET) and the
 * actions (POST), so posts() picks out the actions. Time for the search pause comes from a manual
 * clock, and a search leaves only after a test advances it. An action runs from prepare() through
 * the password sheet to a POST, and a successful one is followed by fresh statistics.
 */
#include "support/TestMain.h"

#include "review/ReviewConsoleSupport.h"

#include "admin/MacAdminQuota.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminPasswordSheet.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Serves as the answer to the statistics load and also as the successful answer to an action.
const QByteArray kQuotaStatsReply =
    R"({"success":true,"stats":{"total_users":10,"limited_users":8,"unlimited_users":2,)"
    R"("average_remaining":2,"average_uploads":1.005,"week_uploads":4321}})";

// A body that is not a JSON object gives an empty object here, so the comparisons on its keys fail
// in the ordinary way.
QJsonObject quotaBodyOf(const RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// For the ids 7 and 15 this lists the users u7 and u15; for no ids it gives an empty but
// successful list.
QByteArray quotaUsersReply(const QList<qint64>& ids) {
    QByteArray out = R"({"success":true,"users":[)";
    for (qsizetype i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(ids.at(i)) +
               R"(,"username":"u)" + QByteArray::number(ids.at(i)) + R"("})";
    return out + "]}";
}

} // namespace

class TestAdminQuota : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Real waiting does not move this clock. QTest::qWait() only lets events and replies through,
    // while advance() is what makes the search pause run out.
    std::shared_ptr<ManualClock> clock;

    // Filters the recorded requests down to the actions, in the order recorded. It builds a new
    // list on each call, so a later call can see requests that have arrived since.
    QList<RecordedRequest> posts() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : server->requestsTo(QStringLiteral("api/admin_upload_quota.php")))
            if (r.method == "POST")
                out.append(r);
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Each test gets a new clock, installed before the test creates its page, and starts as a
    // signed-in admin with an empty user list.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/admin_upload_quota.php"),
                         ScriptedReply::json(kQuotaStatsReply));
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(quotaUsersReply({})));
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signInStaff(1, QStringLiteral("admin"));
    }

    // Takes the manual clock out of shared use after each test, so code that runs later does not
    // depend on a clock nobody advances.
    void cleanup() {
        Clock::setShared(nullptr);
        MacSession::shared().expire();
    }

    // The averages are shown with two decimals and the weekly count as a whole number.
    void statisticsFormats_data() {
        QTest::addColumn<QByteArray>("stats");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("uploads");
        QTest::addColumn<QString>("week");
        QTest::newRow("whole numbers")
            << QByteArray(R"("average_remaining":2,"average_uploads":3,"week_uploads":4321)")
            << QStringLiteral("2.00") << QStringLiteral("3.00") << QStringLiteral("本周上传 4321 次");
        // A null average is shown as a dash, not as 0.00. 0.126 is rounded to 0.13, not cut to
        // 0.12.
        QTest::newRow("no remaining")
            << QByteArray(R"("average_remaining":null,"average_uploads":0.126,"week_uploads":0)")
            << QStringLiteral("—") << QStringLiteral("0.13") << QStringLiteral("本周上传 0 次");
        // Leaving the key out has the same effect as null. The count 7.0 is accepted because its
        // value is whole, although it is written with a decimal point.
        QTest::newRow("absent remaining")
            << QByteArray(R"("average_uploads":1.5,"week_uploads":7.0)") << QStringLiteral("—")
            << QStringLiteral("1.50") << QStringLiteral("本周上传 7 次");
    }
    void statisticsFormats() {
        QFETCH(QByteArray, stats);
        QFETCH(QString, remaining);
        QFETCH(QString, uploads);
        QFETCH(QString, week);
        // The fixed part ends with a comma and the closing braces are added after the row's text,
        // so each row supplies only the bare fields in between.
        server->setReply("GET", QStringLiteral("api/admin_upload_quota.php"),
                         ScriptedReply::json(R"({"success":true,"stats":{"total_users":1,"limited_users":1,)"
                                             R"("unlimited_users":0,)" +
                                             stats + "}}"));
        MacAdminQuota page;
        page.show();
        QTRY_VERIFY(page.stats());
        QVERIFY(page.statsSection()->isVisible());
        QCOMPARE(page.averageRemainingLabel()->text(), remaining);
        QCOMPARE(page.averageUploadsLabel()->text(), uploads);
        QCOMPARE(page.weekLabel()->text(), week);
    }

    // Each reply must leave the page without statistics. The alert column separates a reply that
    // counts as an error from one that merely has nothing to show.
    void statisticsAreReadStrictly_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("alert");
        // The missing key is unlimited_users. average_remaining is absent as well, but that one is
        // optional, as the formatting test shows.
        QTest::newRow("missing required key")
            << QByteArray(
                   R"({"success":true,"stats":{"total_users":1,"limited_users":1,"average_uploads":1,"week_uploads":1}})")
            << true;
        // week_uploads is a count, so 1.5 makes the whole reply unusable; it is neither rounded
        // nor skipped.
        QTest::newRow("fractional count")
            << QByteArray(R"({"success":true,"stats":{"total_users":1,"limited_users":1,"unlimited_users":0,)"
                          R"("average_uploads":1,"week_uploads":1.5}})")
            << true;
        // "1" in quotes is text and is not converted to a number.
        QTest::newRow("text number")
            << QByteArray(
                   R"({"success":true,"stats":{"total_users":"1","limited_users":1,"unlimited_users":0,)"
                   R"("average_uploads":1,"week_uploads":1}})")
            << true;
        // A successful reply without statistics is valid: the section stays hidden and no alert
        // comes up.
        QTest::newRow("no stats hides the section") << QByteArray(R"({"success":true})") << false;
        QTest::newRow("refused") << QByteArray(R"({"success":false,"message":"没有权限"})") << true;
    }
    void statisticsAreReadStrictly() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, alert);
        server->setReply("GET", QStringLiteral("api/admin_upload_quota.php"), ScriptedReply::json(reply));
        MacAdminQuota page;
        page.show();
        // Makes sure that showing the page has sent its own load before another is started by
        // hand.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/admin_upload_quota.php")));
        // A second load of the same reply, awaited: what follows is checked on a handled answer.
        QVERIFY(!awaitVoid(page.loadStats()));
        QVERIFY(!page.stats());
        QVERIFY(!page.statsSection()->isVisible());
        QCOMPARE(page.action()->message().has_value(), alert);
    }

    // An empty id list means that user_ids must be absent from the body, not sent as an empty
    // array.
    void requestBodiesOfTheThreeActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVariantList>("ids");
        QTest::newRow("reset all") << QStringLiteral("reset_all")
                                   << QStringLiteral("重置所有用户的当前次数，重置时间不变")
                                   << QVariantList();
        QTest::newRow("grant all") << QStringLiteral("grant_cards") << QStringLiteral("发送上传次数重置卡")
                                   << QVariantList();
        QTest::newRow("grant selected") << QStringLiteral("grant_selected")
                                        << QStringLiteral("发送上传次数重置卡") << QVariantList{7, 15, 42};
    }
    // Sets the card count and the selection, opens the sheet for the action, confirms with a
    // password and inspects the body. Three users are selected for each of the actions, so the two
    // that concern all users must leave the selection out of their request.
    void requestBodiesOfTheThreeActions() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QVariantList, ids);
        server->setReply("POST", QStringLiteral("api/admin_upload_quota.php"),
                         ScriptedReply::json(kQuotaStatsReply));
        MacAdminQuota page;
        page.show();
        // Counts are held between 1 and 20: 99 becomes 20 and 0 becomes 1. The final 3 is within
        // the range and must reach the stepper and the request unchanged.
        page.setCount(99);
        QCOMPARE(page.count(), 20);
        page.setCount(0);
        QCOMPARE(page.count(), 1);
        page.setCount(3);
        QCOMPARE(page.stepper()->value(), 3);
        // Nobody is selected yet, so there is no one to send cards to.
        QVERIFY(!page.grantSelectedButton()->isEnabled());
        // A set has no order, and the ids are given unsorted on purpose of the check below: the
        // request must list them as 7, 15, 42.
        page.setSelection({42, 7, 15});
        QVERIFY(page.grantSelectedButton()->isEnabled());
        QCOMPARE(page.selectedLabel()->text(), QStringLiteral("已选择 3 位用户"));
        page.prepare(action);
        MacAdminPasswordSheet* sheet = page.passwordSheet();
        QVERIFY(sheet);
        // The sheet has several labels, so the test looks through all of them for one with exactly
        // this title.
        bool titled = false;
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            titled = titled || label->text() == title;
        QVERIFY(titled);
        // The quote in the password would break a body pasted together as text; it has to come
        // back intact after parsing.
        sheet->passwordField()->setText(QStringLiteral("p\"w"));
        sheet->confirm();
        QTRY_VERIFY(!page.passwordSheet());
        QCOMPARE(posts().size(), 1);
        const RecordedRequest& sent = posts().first();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = quotaBodyOf(sent);
        // Both key lists are sorted and compared whole, so an unexpected key fails just as a
        // missing one does.
        QStringList keys = body.keys();
        keys.sort();
        QStringList expectedKeys{QStringLiteral("action"), QStringLiteral("admin_password"),
                                 QStringLiteral("card_count"), QStringLiteral("request_id")};
        if (!ids.isEmpty())
            expectedKeys << QStringLiteral("user_ids");
        expectedKeys.sort();
        QCOMPARE(keys, expectedKeys);
        QCOMPARE(body.value(QStringLiteral("action")).toString(), action);
        // card_count is expected in all three bodies, even for the reset, which sends no cards.
        QCOMPARE(body.value(QStringLiteral("card_count")).toInt(), 3);
        QCOMPARE(body.value(QStringLiteral("admin_password")).toString(), QStringLiteral("p\"w"));
        // The request id must be a UUID in capital letters without braces, which is not how QUuid
        // writes it by default.
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(body.value(QStringLiteral("request_id")).toString())
                    .hasMatch());
        if (!ids.isEmpty())
            QCOMPARE(body.value(QStringLiteral("user_ids")).toArray().toVariantList(), ids);
        // Success shows the follow-up load's statistics.
        QTRY_VERIFY(page.stats());
        QCOMPARE(page.selection().size(), 3); // not cleared
    }

    // One opening of the sheet stands for one request, however often the password is retried. Two
    // refusals and a success must share one request id, and opening the sheet again must bring a
    // new one.
    void retriesKeepTheRequestIDAndANewPressMakesANewOne() {
        server->setReply("POST", QStringLiteral("api/admin_upload_quota.php"),
                         ScriptedReply::json(R"({"success":false,"message":"管理员密码错误"})"));
        MacAdminQuota page;
        page.show();
        page.prepare(QStringLiteral("grant_cards"));
        // The sheet is destroyed after a success, and this pointer then turns null, which is what
        // the test waits for further down.
        QPointer<MacAdminPasswordSheet> sheet = page.passwordSheet();
        QVERIFY(sheet);
        for (int attempt = 0; attempt < 2; ++attempt) {
            sheet->passwordField()->setText(QStringLiteral("wrong"));
            sheet->confirm();
            QTRY_COMPARE(sheet->messageLabel()->text(), QStringLiteral("管理员密码错误"));
            // Both refusals have the same text, so the message alone cannot tell the second from
            // the first. Waiting for the sheet to be idle ends each attempt before the next
            // begins.
            QTRY_VERIFY(!sheet->action()->busy());
        }
        server->setReply("POST", QStringLiteral("api/admin_upload_quota.php"),
                         ScriptedReply::json(kQuotaStatsReply));
        sheet->passwordField()->setText(QStringLiteral("right"));
        sheet->confirm();
        QTRY_VERIFY(!sheet);
        // Two refusals and one success make three posts, and all of them are compared with the id
        // of the first.
        QCOMPARE(posts().size(), 3);
        const QString first = quotaBodyOf(posts().at(0)).value(QStringLiteral("request_id")).toString();
        QCOMPARE(quotaBodyOf(posts().at(1)).value(QStringLiteral("request_id")).toString(), first);
        QCOMPARE(quotaBodyOf(posts().at(2)).value(QStringLiteral("request_id")).toString(), first);
        // The finished request must be dropped, or the next press could reuse its id.
        QVERIFY(!page.request());

        page.prepare(QStringLiteral("grant_cards"));
        QVERIFY(page.passwordSheet());
        page.passwordSheet()->passwordField()->setText(QStringLiteral("right"));
        page.passwordSheet()->confirm();
        // The record was not cleared in between, so the new action is the fourth post, at index 3.
        QTRY_COMPARE(posts().size(), 4);
        QVERIFY(quotaBodyOf(posts().at(3)).value(QStringLiteral("request_id")).toString() != first);
    }

    // Signs in over the admin from init(). This role gets the statistics, but no admin section, no
    // user search and no password sheet.
    void seniorReviewerSeesOnlyTheStatistics() {
        signInStaff(2, QStringLiteral("senior_reviewer"));
        MacAdminQuota page;
        page.show();
        // Three times the pause is more than enough for a waiting search to start, so the empty
        // request list below means that none was planned.
        clock->advance(MacAdminQuota::kSearchPauseMs * 3);
        QTRY_VERIFY(page.stats());
        // An absence cannot be awaited, so this gives a stray request time to arrive before the
        // checks.
        QTest::qWait(50);
        QVERIFY(!page.adminSection()->isVisible());
        QVERIFY(server->requestsTo(QStringLiteral("api/get_users.php")).isEmpty());
        // Even a submission made some other way is refused before anything is sent.
        page.prepare(QStringLiteral("reset_all"));
        QVERIFY(!page.passwordSheet());
        QVERIFY(posts().isEmpty());
    }

    // The statistics load, and a failure's alert comes, each time the page comes into view; the
    // console window coming back from being minimised is not that, so the alert does not return.
    void restoredWindowRaisesNoSecondAlert() {
        const QString statsPath = QStringLiteral("api/admin_upload_quota.php");
        server->setReply("GET", statsPath, ScriptedReply::json(R"({"success":false,"message":"暂不可用"})"));
        MacAdminQuota page;
        page.show();
        QTRY_COMPARE(page.action()->message().value_or(QString()), QStringLiteral("暂不可用"));
        // With the message cleared, one found later in the test must have been set anew.
        page.action()->setMessage(std::nullopt); // the member closes the alert
        page.showMinimized();
        page.showNormal();
        // The search after its pause leaves after anything the restore would have sent.
        page.setQuery(QStringLiteral("ab"));
        // The clock has not moved until now, so the search that begins with the page has not run
        // either. The single request expected here therefore comes from this one advance.
        clock->advance(MacAdminQuota::kSearchPauseMs);
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/get_users.php")).size(), 1);
        // Still the one load from the first show(): minimising and restoring added none.
        QCOMPARE(server->requestsTo(statsPath).size(), 1);
        QVERIFY(!page.action()->message());
        // Coming into view again (the module chosen anew) does load, and says so.
        page.hide();
        page.show();
        // The path's count goes from one to two, and the same refusal brings the alert back.
        QTRY_COMPARE(server->requestsTo(statsPath).size(), 2);
        QTRY_COMPARE(page.action()->message().value_or(QString()), QStringLiteral("暂不可用"));
    }

    // A first search runs without any typing, once the pause is over. Later searches replace the
    // listed users, but those already chosen stay chosen.
    void searchIsPausedAndKeepsEarlierChoices() {
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(quotaUsersReply({7, 15})));
        MacAdminQuota page;
        page.show();
        QVERIFY(page.adminSection()->isVisible());
        clock->advance(MacAdminQuota::kSearchPauseMs);
        QTRY_COMPARE(page.users().size(), 2);
        // The first row is user 7, the first id in the reply.
        page.table()->selectRow(0);
        QCOMPARE(page.selection(), QSet<qint64>{7});
        // Starts the count again, so the searches below are numbered from one.
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(quotaUsersReply({42})));
        // Two key presses must lead to a single request. No time passes between them on the manual
        // clock, so both fall within one pause.
        QTest::keyClicks(page.searchField(), QStringLiteral("ab"));
        // Stops one millisecond short of the pause, where nothing may be sent yet; the single
        // millisecond added afterwards completes it.
        clock->advance(MacAdminQuota::kSearchPauseMs - 1);
        QTest::qWait(20);
        QVERIFY(server->requestsTo(QStringLiteral("api/get_users.php")).isEmpty());
        clock->advance(1);
        QTRY_COMPARE(page.users().size(), 1);
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_users.php")).size(), 1);
        page.table()->selectRow(0);
        // User 7 is no longer in the table, yet selecting the new first row adds 42 instead of
        // replacing the earlier choice.
        QCOMPARE(page.selection(), (QSet<qint64>{7, 42}));
        QCOMPARE(page.selectedLabel()->text(), QStringLiteral("已选择 2 位用户"));
        // A refused search leaves the list and says nothing.
        server->setReply("GET", QStringLiteral("api/get_users.php"),
                         ScriptedReply::json(R"({"success":false})"));
        page.setQuery(QStringLiteral("zz"));
        clock->advance(MacAdminQuota::kSearchPauseMs);
        // The second request since the record was cleared: "ab" was the first, "zz" is this one.
        QVERIFY(server->waitForRequests("GET", QStringLiteral("api/get_users.php"), 2));
        // The request has arrived, but its refusal still has to reach the page before the
        // unchanged list means anything.
        QTest::qWait(50);
        QCOMPARE(page.users().size(), 1);
        QVERIFY(!page.action()->message());
    }
};

// Supplies main() for this test class; the moc code it needs is included after the class because
// the class is declared in this source file.
SKYVANE_TEST_MAIN(TestAdminQuota)
#include "tst_adminquota.moc"
