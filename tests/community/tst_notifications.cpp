/*
 * Runs the notifications model and its view against a fake server that plays scripted replies and
 * records what it was sent. One server serves the whole class, while the recorded requests and the
 * signed-in member are reset before each test. A test scripts the replies, calls the model or
 * clicks in the view, waits for the work to end, and then compares the requests with the rows, the
 * message and the busy state. Loading and marking are asynchronous, so the waits must come before
 * the checks that rely on a reply.
 */
#include "support/TestMain.h"

#include "community/CommunityTestSupport.h"
#include "community/MacNotificationsModel.h"
#include "community/MacNotificationsView.h"
#include "model/MessageItem.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"

#include <QListView>
#include <QPushButton>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kNoticePath = QStringLiteral("api/messages.php");

// items goes between the brackets as it is: objects separated by commas, or nothing for an empty
// list.
QByteArray noticeList(const QByteArray& items) {
    return R"({"success":true,"data":[)" + items + "]}";
}

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // Qt Test runs this once, before the first init(), so the in-memory credentials and the fake
    // server's address are in place before anyone signs in. The server is a child of the test
    // object and lives as long as it does.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Runs before every test and every data row. The exact request counts below rely on the
    // clearing, and signing in member 1 undoes the switch to member 2 or 3 that another test
    // leaves behind.
    void init() {
        server->clearRequests();
        signInMember(1);
    }

    void titles_data() {
        // A notice counts as read only when is_read is 1, as a number or as text. The rows with 0,
        // with 2 and with no mark at all are unread.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("unread");
        QTest::newRow("approve read")
            << QByteArray(R"({"id":1,"type":"approve","is_read":1})") << QStringLiteral("审核通过") << false;
        QTest::newRow("like read as text")
            << QByteArray(R"({"id":1,"type":"like","is_read":"1"})") << QStringLiteral("收到点赞") << false;
        // A type with no title of its own is returned character for character, tags included; only
        // a missing type gets the general title.
        QTest::newRow("unknown unread") << QByteArray(R"({"id":1,"type":"<b>odd</b>","is_read":0})")
                                        << QStringLiteral("<b>odd</b>") << true;
        QTest::newRow("no type, no mark") << QByteArray(R"({"id":1})") << QStringLiteral("通知") << true;
        QTest::newRow("is_read 2") << QByteArray(R"({"id":1,"type":"system","is_read":2})")
                                   << QStringLiteral("系统消息") << true;
    }
    void titles() {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(bool, unread);
        MessageItem item;
        // The JSON is parsed without a fallback, so a malformed row would end in an exception
        // instead of a default item.
        from_json(nlohmann::json::parse(json.toStdString()), item);
        QCOMPARE(item.typeTitle(), title);
        QCOMPARE(MacNotificationsModel::isUnread(item), unread);
    }

    void loadStoresTheListAsSent() {
        MacNotificationsModel model;
        server->setReply(
            "GET", kNoticePath,
            ScriptedReply::json(noticeList(
                R"({"id":2,"type":"comment","content":"<i>c</i>","created_at":"昨天"},{"id":1})")));
        QVERIFY(!awaitVoid(model.load()));
        const QList<RecordedRequest> sent = server->requestsTo(kNoticePath);
        QCOMPARE(sent.size(), 1);
        // The whole query string is compared, so an extra parameter would fail this too.
        QCOMPARE(sent[0].rawQuery, QByteArray("action=list"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data(MacNotificationsModel::ContentRole).toString(),
                 QStringLiteral("<i>c</i>"));
        QCOMPARE(model.index(0).data(MacNotificationsModel::TimeRole).toString(), QStringLiteral("昨天"));
        QCOMPARE(model.index(1).data(MacNotificationsModel::ContentRole).toString(), QString());

        // No data: an empty list. A refusal keeps the rows and shows the text.
        server->setReply("GET", kNoticePath, ScriptedReply::json(R"({"success":false})"));
        // Awaiting gives the same result as after a good load; the refusal shows only in the
        // action's message, here the fixed text because the reply brings none.
        QVERIFY(!awaitVoid(model.load()));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.action()->message().value_or(QString()), QStringLiteral("加载失败"));
        // The two rows are still loaded at this point, so a count of 0 proves that a successful
        // reply without data replaces the list.
        server->setReply("GET", kNoticePath, ScriptedReply::json(R"({"success":true})"));
        QVERIFY(!awaitVoid(model.load()));
        QCOMPARE(model.rowCount(), 0);
    }

    // Each mark goes out as a form, then the list reloads; a refusal does not reload.
    void marks_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        // An empty message stands for an accepted mark and makes marks() expect a reload; a text
        // stands for a refusal and is the exact message to be shown.
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << false << QByteArray(R"({"success":true})") << QByteArray("action=read")
                             << QByteArray("message_id=7") << QString();
        QTest::newRow("all") << true << QByteArray(R"({"success":true})") << QByteArray("action=read_all")
                             << QByteArray() << QString();
        QTest::newRow("one refused") << false << QByteArray(R"({"success":false})")
                                     << QByteArray("action=read") << QByteArray("message_id=7")
                                     << QStringLiteral("操作失败");
        // A text sent by the server takes the place of the fixed one used in the row above.
        QTest::newRow("all refused with text")
            << true << QByteArray(R"({"success":false,"message":"稍后再试"})")
            << QByteArray("action=read_all") << QByteArray() << QStringLiteral("稍后再试");
    }
    void marks() {
        QFETCH(bool, all);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        MacNotificationsModel model;
        server->setReply("POST", kNoticePath, ScriptedReply::json(reply));
        // Scripted for the refused rows as well: a reload that should not happen would then
        // succeed and show up as a second request and a row.
        server->setReply("GET", kNoticePath, ScriptedReply::json(noticeList(R"({"id":7,"is_read":1})")));
        // The model has loaded nothing yet, so markRead() sends the id it is given without needing
        // a row for it.
        QVERIFY(!awaitVoid(all ? model.markAllRead() : model.markRead(7)));
        const QList<RecordedRequest> sent = server->requestsTo(kNoticePath);
        // An accepted mark makes two requests, the POST and then the GET of the reload; a refused
        // one stops after the POST.
        QCOMPARE(sent.size(), message.isEmpty() ? 2 : 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        // The action travels in the query even though this is a POST, and the id in the body.
        // Marking all sends an empty body but still the form content type.
        QCOMPARE(sent[0].rawQuery, query);
        QCOMPARE(sent[0].body, body);
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        if (message.isEmpty()) {
            QCOMPARE(sent[1].method, QByteArray("GET"));
            QCOMPARE(model.rowCount(), 1);
            QVERIFY(!model.action()->message());
        } else {
            // This model was never filled, so 0 rows means that no list was fetched after the
            // refusal.
            QCOMPARE(model.rowCount(), 0);
            QCOMPARE(model.action()->message().value_or(QString()), message);
        }
        // Busy has to end on both paths, refused or not.
        QVERIFY(!model.action()->busy());
    }

    void replyForAnotherMemberIsDropped() {
        MacNotificationsModel model;
        ScriptedReply slow = ScriptedReply::json(noticeList(R"({"id":1})"));
        slow.delayMs = 300;
        server->setReply("GET", kNoticePath, slow);
        auto loading = model.load();
        // The switch must fall between request and reply. Signing in member 2 before the request
        // has reached the server could make it that member's own load, and nothing would have to
        // be dropped.
        QVERIFY(server->waitForRequest("GET", kNoticePath));
        signInMember(2);
        QVERIFY(!awaitVoid(std::move(loading)));
        // The late reply is dropped silently: its row does not appear and no error is raised.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.action()->message());
    }

    // With the server gone, loads that fail together raise one alert and the rows stay; once it
    // is closed and the server is back, "刷新" shows the list.
    void serverDownShowsOneAlertAndKeepsTheRows() {
        server->setReply("GET", kNoticePath, ScriptedReply::json(noticeList(R"({"id":5},{"id":6})")));
        MacNotificationsView view;
        view.resize(500, 400);
        view.show();
        // Nothing here calls load(); the view starts it by itself, so the test only waits for the
        // rows.
        QTRY_COMPARE(view.model()->rowCount(), 2);
        server->setReply("GET", kNoticePath, ScriptedReply::dropped());
        // Kept without awaiting it, so that the next load starts while this one is still under way
        // and both fail together.
        auto refreshing = view.model()->load();
        QVERIFY(!awaitVoid(view.model()->load()));
        QVERIFY(!awaitVoid(std::move(refreshing)));
        QTRY_VERIFY(view.model()->action()->message().has_value());
        QCOMPARE(visibleMessageBoxes().size(), 1);
        QCOMPARE(view.list()->model()->rowCount(), 2);

        // A failed count check above leaves the test, so constFirst() is not reached with an empty
        // list.
        visibleMessageBoxes().constFirst()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QTRY_VERIFY(visibleMessageBoxes().isEmpty());
        // One row instead of the two kept ones, so the count tells a fresh list from the old rows.
        server->setReply("GET", kNoticePath, ScriptedReply::json(noticeList(R"({"id":7})")));
        view.refreshButton()->click();
        QTRY_COMPARE(view.model()->rowCount(), 1);
        QVERIFY(!view.model()->action()->message());
        QVERIFY(visibleMessageBoxes().isEmpty());
    }

    void viewLoadsClicksAndClearsOnSwitch() {
        server->setReply("GET", kNoticePath,
                         ScriptedReply::json(noticeList(R"({"id":5,"type":"reply","is_read":1},{"id":6})")));
        server->setReply("POST", kNoticePath, ScriptedReply::json(R"({"success":true})"));
        MacNotificationsView view;
        view.resize(500, 400);
        view.show();
        QTRY_COMPARE(view.model()->rowCount(), 2);
        QCOMPARE(view.windowTitle(), QStringLiteral("消息通知"));
        // Forgets the view's first load, so that the two requests expected next are the mark and
        // its reload alone.
        server->clearRequests();
        // An already read row still sends its mark, then reloads.
        Q_EMIT view.list()->clicked(view.model()->index(0));
        QTRY_COMPARE(server->requestsTo(kNoticePath).size(), 2);
        QCOMPARE(server->requestsTo(kNoticePath)[0].body, QByteArray("message_id=5"));
        // The reload can be recorded before its reply has been handled, so the test also waits for
        // the button before it switches members.
        QTRY_VERIFY(view.markAllButton()->isEnabled());

        ScriptedReply slow = ScriptedReply::json(noticeList(R"({"id":9})"));
        // The delay opens a gap between the switch and the new list. The old rows must be gone in
        // that gap, which is why the first check after signing in does not wait; the second waits
        // for the load the view starts itself.
        slow.delayMs = 200;
        server->setReply("GET", kNoticePath, slow);
        signInMember(3);
        QCOMPARE(view.model()->rowCount(), 0); // at once
        QTRY_COMPARE(view.model()->rowCount(), 1);
        // The count alone would not show whose row it is; id 9 occurs only in the reply scripted
        // for after the switch.
        QCOMPARE(view.model()->items().first().id, 9);
    }
};

SKYVANE_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
