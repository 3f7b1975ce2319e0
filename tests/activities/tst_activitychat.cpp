/*
 * Runs the activity chat and the member list against scripted replies, covering display, polling,
 * sending, failures and role changes. Chat polling takes its time from a ManualClock that init()
 * installs before a view is built, so a tick comes when a case advances the clock; network replies
 * and their delays run in real time and are awaited with the QTRY macros. A case waits for
 * clock->pendingWaits() to reach 1 before it advances, because a wait that has not begun yet can't
 * be released. Both views use the path api/activity.php, so replies are set by method and requests
 * are told apart by the action in their query.
 */
#include "support/TestMain.h"

#include "activities/MacActivityChat.h"
#include "activities/MacActivityMembers.h"
#include "app/AppTestSession.h"
#include "net/Clock.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"
#include "ui/MacRemoteImage.h"
#include "ui/WindowPhaseWatcher.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrlQuery>

#include "ActivityTestSupport.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The second and third messages have no id, so a view that merged or dropped rows by id would show
// fewer than three. The first has markup that must stay literal, and the second is a picture with
// empty text.
const QByteArray kChatTwoMessages =
    R"({"success":true,"read_only":false,"data":[
        {"id":1,"username":"ann","content":"<i>早</i>","image_path":""},
        {"username":"bo","content":"","image_path":"uploads/chat/p.jpg"},
        {"username":"cy","content":"同 id 也要显示"}]})";

// Looks for the text anywhere in the query and ignores the method, so it serves for the chat_list
// GET and the chat_send POST alike. Being a substring test, it would also count an action whose
// name merely begins with the given one.
int chatRequestCount(const FakeServer& server, const char* action) {
    int count = 0;
    for (const RecordedRequest& request : server.requests())
        count += request.rawQuery.contains(QByteArray("action=") + action) ? 1 : 0;
    return count;
}

} // namespace

class TestActivityChat : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared with Clock, while the test keeps this handle to advance the time and count the waits.
    std::shared_ptr<ManualClock> clock;

    // Builds the chat for activity 6. The active state is overridden before show(), so the view
    // doesn't start from the real state of the application, which may well be in the background
    // during a test run.
    std::unique_ptr<MacActivityChat> shownChat(bool active = true) {
        auto chat = std::make_unique<MacActivityChat>(6);
        chat->phaseWatcher()->overrideApplicationActive(active);
        chat->resize(700, 600);
        chat->show();
        return chat;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        // A new clock for each case, so pendingWaits() counts no waits left by an earlier one.
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        signIn(member(5, QStringLiteral("user")));
        server->clearRequests();
        // The handler is asked before the replies set by path, so one left by an earlier case
        // would hide the two replies set below.
        server->setHandler({});
        server->setReply("GET", QStringLiteral("api/activity.php"), ScriptedReply::json(kChatTwoMessages));
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":true})"));
    }

    // QtTest calls this after a failed case as well, so a manual clock doesn't outlive its case.
    void cleanup() { Clock::setShared(nullptr); }

    void showsEveryMessageInOrder() {
        auto chat = shownChat();
        QTRY_COMPARE(chat->rowCount(), 3);
        QVERIFY(!chat->readOnly());
        // isVisibleTo() asks whether the widget would show if the chat did, so the answer doesn't
        // depend on the window really being on screen.
        QVERIFY(chat->composer()->isVisibleTo(chat.get()));
        QVERIFY(!chat->readOnlyNotice()->isVisibleTo(chat.get()));
        const auto user = [&](int i) {
            return chat->row(i)->findChild<QLabel*>(QStringLiteral("chatUser"))->text();
        };
        const auto content = [&](int i) {
            return chat->row(i)->findChild<QLabel*>(QStringLiteral("chatContent"));
        };
        const auto picture = [&](int i) { return chat->row(i)->findChild<MacRemoteImage*>(); };
        QCOMPARE(user(0), QStringLiteral("ann"));
        QCOMPARE(user(2), QStringLiteral("cy"));
        QCOMPARE(content(0)->text(), QStringLiteral("<i>早</i>"));
        QCOMPARE(content(0)->textFormat(), Qt::PlainText);
        QVERIFY(content(0)->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!picture(0)->isVisibleTo(chat.get()));
        QVERIFY(picture(1)->isVisibleTo(chat.get()));
        QCOMPARE(picture(1)->height(), 220);
        // The relative path uploads/chat/p.jpg is resolved from the root of the host, hence the
        // leading slash.
        QCOMPARE(picture(1)->url()->path(), QStringLiteral("/uploads/chat/p.jpg"));
        QCOMPARE(content(1)->text(), QString());
        // A picture of an earlier case may still be recorded after the list: read the list itself.
        const RecordedRequest first =
            server->requestsTo("GET", QStringLiteral("api/activity.php")).constFirst();
        QCOMPARE(first.rawQuery, QByteArray("action=chat_list&activity_id=6"));
    }

    // Only an explicit false or 0 opens the composer. Null and a missing flag both count as
    // read-only, so a reply that doesn't settle the question gives no right to write.
    void readOnlyRule_data() {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("false") << QByteArray(R"("read_only":false,)") << false;
        QTest::newRow("zero") << QByteArray(R"("read_only":0,)") << false;
        QTest::newRow("true") << QByteArray(R"("read_only":true,)") << true;
        QTest::newRow("null") << QByteArray(R"("read_only":null,)") << true;
        // The other flags bring their own trailing comma, so leaving this one empty still gives
        // valid JSON.
        QTest::newRow("missing") << QByteArray() << true;
    }
    void readOnlyRule() {
        QFETCH(QByteArray, flag);
        QFETCH(bool, readOnly);
        // Set before the chat is built, because showing it starts the first load.
        server->setReply(
            "GET", QStringLiteral("api/activity.php"),
            ScriptedReply::json("{" + flag + R"("success":true,"data":[{"id":1,"content":"x"}]})"));
        auto chat = shownChat();
        QTRY_COMPARE(chat->rowCount(), 1);
        QCOMPARE(chat->readOnly(), readOnly);
        QCOMPARE(chat->readOnlyNotice()->isVisibleTo(chat.get()), readOnly);
        QCOMPARE(chat->composer()->isVisibleTo(chat.get()), !readOnly);
        QCOMPARE(chat->readOnlyNotice()->text(), QStringLiteral("只读旁听，不可发送消息"));
    }

    // Follows one chat through four stages: the first load in an inactive application, a tick that
    // is skipped, a tick after becoming active, and the closing. The request count goes 1, 1, 2,
    // 2.
    void pollsOnlyWhileActive() {
        auto chat = shownChat(false);
        // The first reload is made whatever the application's state.
        QTRY_COMPARE(chatRequestCount(*server, "chat_list"), 1);
        QTRY_COMPARE(clock->pendingWaits(), 1);
        clock->advance(MacActivityChat::kPollIntervalMs);
        // Real time has to pass here, or a wrongly sent request might not have arrived yet when
        // the count is read.
        QTest::qWait(100);
        QCOMPARE(chatRequestCount(*server, "chat_list"), 0 + 1);
        // Active again: nothing at once, the next reload at the next tick.
        chat->phaseWatcher()->overrideApplicationActive(true);
        QTest::qWait(100);
        QCOMPARE(chatRequestCount(*server, "chat_list"), 1);
        // The skipped tick has begun a new wait, so the next reload is due one full interval from
        // that tick and not from the moment of activation.
        QTRY_COMPARE(clock->pendingWaits(), 1);
        // Stopping one millisecond short and then adding it tests the exact edge: no reload at
        // interval minus 1, one reload at the interval.
        clock->advance(MacActivityChat::kPollIntervalMs - 1);
        QTest::qWait(50);
        QCOMPARE(chatRequestCount(*server, "chat_list"), 1);
        clock->advance(1);
        QTRY_COMPARE(chatRequestCount(*server, "chat_list"), 2);
        // Closing ends the polling: no wait stays behind.
        QTRY_COMPARE(clock->pendingWaits(), 1);
        chat.reset();
        // Destroying the chat must end its wait too; otherwise the advance below would wake a poll
        // for a view that is gone.
        QTRY_COMPARE(clock->pendingWaits(), 0);
        clock->advance(MacActivityChat::kPollIntervalMs);
        QTest::qWait(100);
        QCOMPARE(chatRequestCount(*server, "chat_list"), 2);
    }

    void sendingText() {
        auto chat = shownChat();
        QTRY_COMPARE(chat->rowCount(), 3);
        QVERIFY(!chat->sendButton()->isEnabled());
        // Spaces and line breaks alone count as no text, so there is nothing to send.
        chat->setText(QStringLiteral(" \n  "));
        QVERIFY(!chat->sendButton()->isEnabled());
        // Return sends nothing.
        QTest::keyClick(chat->field(), Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(chatRequestCount(*server, "chat_send"), 0);

        // A failed send keeps the text and says why, in the chosen words.
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":false})"));
        chat->setText(QStringLiteral(" a+b "));
        QVERIFY(chat->sendButton()->isEnabled());
        QTest::keyClick(chat->field(), Qt::Key_Return); // Return alone sends nothing
        QTest::qWait(50);
        QCOMPARE(chatRequestCount(*server, "chat_send"), 0);
        // On macOS Qt reports the Command key as ControlModifier, so this is Command-Return.
        QTest::keyClick(chat->field(), Qt::Key_Return, Qt::ControlModifier);
        // The composer locks within the key press, before the reply comes, which keeps a second
        // send from starting.
        QVERIFY(!chat->composer()->isEnabled());
        QTRY_COMPARE(chat->actionState()->message(), std::optional<QString>(QStringLiteral("操作失败")));
        QCOMPARE(chat->text(), QStringLiteral(" a+b "));
        QVERIFY(chat->composer()->isEnabled());
        const RecordedRequest sent = server->requestsTo(QStringLiteral("api/activity.php")).last();
        QCOMPARE(sent.rawQuery, QByteArray("action=chat_send"));
        // The outer spaces are sent as typed, although blank text alone can't be sent. Plus
        // becomes %2B because a bare plus in a form body is decoded as a space, so " a+b " travels
        // as %20a%2Bb%20.
        QCOMPARE(sent.body, QByteArray("activity_id=6&content=%20a%2Bb%20"));
        // Clears the failure by hand, leaving the state that pressing OK in the alert leaves, so
        // the next send starts without a message.
        chat->actionState()->setMessage(std::nullopt);

        // A good send empties the field and shows the server's new list.
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":true})"));
        // One message instead of three, so a row count of 1 proves that the list was fetched again
        // after the send.
        server->setReply(
            "GET", QStringLiteral("api/activity.php"),
            ScriptedReply::json(R"({"success":true,"read_only":false,"data":[{"id":9,"content":"新"}]})"));
        chat->sendButton()->click();
        QTRY_COMPARE(chat->rowCount(), 1);
        QCOMPARE(chat->text(), QString());
        // The new row can appear before the whole action has ended, so the end of busy is awaited
        // separately.
        QTRY_VERIFY(!chat->actionState()->busy());
    }

    void failedReloadKeepsTheMessages_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refusal") << ScriptedReply::json(R"({"success":false})") << QStringLiteral("加载失败");
        // An empty message is still a message: the expected text is empty and not the default used
        // for the refusal above, where the field is absent.
        QTest::newRow("empty message counts")
            << ScriptedReply::json(R"({"success":false,"message":""})") << QString();
        QTest::newRow("malformed") << ScriptedReply::json(R"({"success":true,"data":[{"content":1}]})")
                                   << QStringLiteral("服务器返回异常页面，请稍后重试");
        // 200,000 elements of 16 bytes make about 3.2 MB, and just the last element is wrong, with
        // a number as content. The reply has to be read to its end before it can be refused, and
        // the good elements before it must not reach the list.
        QByteArray huge = R"({"success":true,"data":[)";
        huge += QByteArray(R"({"content":"x"},)").repeated(200000);
        huge += R"({"content":5}]})";
        QTest::newRow("huge and malformed")
            << ScriptedReply::json(huge) << QStringLiteral("服务器返回异常页面，请稍后重试");
        // The JSON body of an error status is still read, so its message wins over a general one.
        QTest::newRow("server error")
            << ScriptedReply::json(R"({"success":false,"message":"维护"})", 500) << QStringLiteral("维护");
    }
    void failedReloadKeepsTheMessages() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        auto chat = shownChat();
        QTRY_COMPARE(chat->rowCount(), 3);
        // Replaced after the first load has succeeded, so there are three rows that the failing
        // poll could lose.
        server->setReply("GET", QStringLiteral("api/activity.php"), reply);
        QTRY_COMPARE(clock->pendingWaits(), 1);
        clock->advance(MacActivityChat::kPollIntervalMs);
        // Waits for a value and not for a non-empty text, because in one row the message is an
        // empty string.
        QTRY_VERIFY(chat->actionState()->message().has_value());
        QCOMPARE(*chat->actionState()->message(), message);
        QCOMPARE(chat->rowCount(), 3);
        QCOMPARE(chat->messages().size(), 3);
        // These replies have no read_only, which in a successful reply would mean read-only. A
        // failed one must therefore leave the earlier flag alone.
        QVERIFY(!chat->readOnly());
    }

    // While the server fails every tick fails alike: the alert comes once and, once closed, stays
    // closed while the messages stay. A reload that succeeds ends the outage, so the next failure
    // is told again.
    void failingPollsAlertOncePerOutage() {
        auto chat = shownChat();
        QTRY_COMPARE(chat->rowCount(), 3);
        // Lets one poll run from its wait to the next wait. A QtTest check that fails inside a
        // lambda leaves just the lambda, though the case is still marked as failed.
        const auto tick = [this] {
            QTRY_COMPARE(clock->pendingWaits(), 1);
            // Counted anew before the advance, so the helper works however many reloads came
            // before.
            const int asked = chatRequestCount(*server, "chat_list");
            clock->advance(MacActivityChat::kPollIntervalMs);
            QTRY_COMPARE(chatRequestCount(*server, "chat_list"), asked + 1);
            // The reload has ended once the next wait begins.
            QTRY_COMPARE(clock->pendingWaits(), 1);
        };
        // Presses OK in the single open alert. The message must be gone as soon as the click
        // returns, while the box itself may take a moment to close.
        const auto closeTheAlert = [&chat] {
            QTRY_COMPARE(visibleMessageBoxes().size(), 1);
            visibleMessageBoxes()
                .constFirst()
                ->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))
                ->click();
            QVERIFY(!chat->actionState()->message());
            QTRY_VERIFY(visibleMessageBoxes().isEmpty());
        };
        // A plain-text 503 has no JSON body to take a message from.
        const ScriptedReply failing = ScriptedReply::bytes("Service Unavailable", "text/plain", 503);
        server->setReply("GET", QStringLiteral("api/activity.php"), failing);
        tick();
        QVERIFY(chat->actionState()->message().has_value());
        closeTheAlert();
        for (int quiet = 0; quiet < 3; ++quiet) {
            tick();
            QVERIFY(!chat->actionState()->message());
            QVERIFY(visibleMessageBoxes().isEmpty());
        }
        QCOMPARE(chat->rowCount(), 3);

        server->setReply("GET", QStringLiteral("api/activity.php"), ScriptedReply::json(kChatTwoMessages));
        tick();
        QVERIFY(!chat->actionState()->message());
        server->setReply("GET", QStringLiteral("api/activity.php"), failing);
        tick();
        QVERIFY(chat->actionState()->message().has_value());
        closeTheAlert();
        QCOMPARE(chat->rowCount(), 3);
    }

    void closingDuringASendCrashesNothing() {
        // The reply comes 300 ms after the send, and the wait of 500 ms below outlasts it, so it
        // arrives when the chat no longer exists.
        ScriptedReply slow = ScriptedReply::json(R"({"success":false,"message":"迟"})");
        slow.delayMs = 300;
        server->setReply("POST", QStringLiteral("api/activity.php"), slow);
        auto chat = shownChat();
        QTRY_COMPARE(chat->rowCount(), 3);
        chat->setText(QStringLiteral("bye"));
        chat->sendButton()->click();
        chat.reset();
        QTest::qWait(500);
        QVERIFY(QApplication::topLevelWidgets().size() >= 0);
        // Closing the chat doesn't take back the send: the server has received it once.
        QCOMPARE(chatRequestCount(*server, "chat_send"), 1);
    }

    void memberRoleButtons() {
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.method == "POST") {
                ScriptedReply reply = ScriptedReply::json(R"({"success":true})");
                // The delay leaves time to try a second change while the first is still running.
                reply.delayMs = 300;
                return reply;
            }
            // The rows cover the owner, an admin, a participant, a missing role, a missing
            // user_id, and user 3 again with a role in another spelling. All six must appear, so
            // neither a repeated nor a missing user_id drops a row.
            return ScriptedReply::json(R"({"success":true,"data":[
                {"user_id":1,"username":"owner","role":"owner"},
                {"user_id":2,"username":"<b>ad</b>","role":"admin"},
                {"user_id":3,"username":"pa","role":"participant"},
                {"user_id":4,"username":"none"},
                {"id":5,"username":"no user id","role":"participant"},
                {"user_id":3,"username":"pa again","role":"Admin"}]})");
        });
        auto members = std::make_unique<MacActivityMembers>(6, true);
        members->show();
        QTRY_COMPARE(members->rowCount(), 6);
        const QList<RecordedRequest> listings = server->requestsTo("GET", QStringLiteral("api/activity.php"));
        QCOMPARE(listings.constFirst().rawQuery, QByteArray("action=participants&activity_id=6"));
        // The owner's role can't be changed, so this row has no button at all.
        QVERIFY(!members->roleButton(0));
        QCOMPARE(members->roleButton(1)->text(), QStringLiteral("取消管理员"));
        QCOMPARE(members->roleButton(2)->text(), QStringLiteral("设为管理员"));
        QCOMPARE(members->roleButton(3)->text(), QStringLiteral("设为管理员"));
        // A change is addressed by user_id, so a row that has just an id gets no button.
        QVERIFY(!members->roleButton(4));
        // A role spelled differently from the known ones is shown as it came.
        QCOMPARE(members->row(5)->findChild<QLabel*>(QStringLiteral("memberRole"))->text(),
                 QStringLiteral("Admin"));
        QCOMPARE(members->row(1)->findChild<QLabel*>(QStringLiteral("memberName"))->textFormat(),
                 Qt::PlainText);
        // A missing role reads as participant, which is also why this row offers to make the
        // member an admin.
        QCOMPARE(members->row(3)->findChild<QLabel*>(QStringLiteral("memberRole"))->text(),
                 QStringLiteral("参与者"));

        // One change at a time: every button waits, a second press is ignored.
        server->clearRequests();
        members->roleButton(1)->click();
        QVERIFY(!members->roleButton(2)->isEnabled());
        // Calls the method directly, since a click on a disabled button does nothing; the method
        // has to turn down a second change by itself.
        auto second = members->toggleAdmin(members->members().at(2));
        const auto sent = [this] { return server->requestsTo(QStringLiteral("api/activity.php")); };
        // A third request would mean that the second change got through.
        QTRY_COMPARE(sent().size(), 2); // the change and the reload inside it
        QTRY_VERIFY(!members->actionState()->busy());
        // Row 1 is an admin, so the toggle sends the opposite role, participant, for user 2.
        QCOMPARE(sent().constFirst().body, QByteArray("activity_id=6&role=participant&user_id=2"));
        QCOMPARE(sent().constLast().method, QByteArray("GET"));
        QVERIFY(members->roleButton(2)->isEnabled());

        // A refusal says so and keeps the rows.
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            // Only the POST is refused here; returning nothing for a GET passes it to the reply
            // set by path.
            if (request.method == "POST")
                return ScriptedReply::json(R"({"success":false})");
            return std::nullopt;
        });
        members->roleButton(3)->click();
        QTRY_COMPARE(members->actionState()->message(), std::optional<QString>(QStringLiteral("操作失败")));
        // The last request is still the POST, so a refusal is not followed by a reload. User 4 has
        // no role, counts as a participant and is therefore to become admin.
        QCOMPARE(sent().constLast().body, QByteArray("activity_id=6&role=admin&user_id=4"));
        QCOMPARE(members->rowCount(), 6);
        QVERIFY(members->roleButton(3)->isEnabled());
    }

    void membersForStaffHaveNoButtons() {
        server->setReply(
            "GET", QStringLiteral("api/activity.php"),
            ScriptedReply::json(R"({"success":true,"data":[{"user_id":3,"role":"participant"}]})"));
        // The same kind of row has a button when the second argument is true, so its absence here
        // comes from that argument.
        auto members = std::make_unique<MacActivityMembers>(6, false);
        members->show();
        QTRY_COMPARE(members->rowCount(), 1);
        QVERIFY(!members->roleButton(0));
        // Success without data means an empty list and not a failure, so the old row has to go.
        server->setReply("GET", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":true})"));
        auto reloading = members->load();
        QTRY_COMPARE(members->rowCount(), 0);
    }
};

SKYVANE_TEST_MAIN(TestActivityChat)
#include "tst_activitychat.moc"
