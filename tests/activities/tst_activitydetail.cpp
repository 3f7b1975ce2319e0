/*
 * Tests the activity detail page in its window: what it shows for different viewers, how it fails
 * and retries, and what joining, disbanding, changing the activity and opening its tools do. Cases
 * script the server first, then show the window and wait until detail() has a value before they
 * use the page. answerDetails() installs a handler that answers detail requests with the activity
 * asked for and lets other requests through to the replies set by path. The session and the
 * language preference are shared by the process, so init() resets both. Closing is observed
 * through WindowHookRecorder, which collects the identifiers of dismissed windows.
 */
#include "support/TestMain.h"

#include "activities/MacActivityChat.h"
#include "activities/MacActivityDetail.h"
#include "activities/MacActivityMembers.h"
#include "app/AppTestSession.h"
#include "net/Preferences.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacErrorView.h"
#include "ui/MacNavigationStack.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Builds a reply whose title contains the id, so activity 3 is titled 活动3 and a reply for the
// wrong activity shows at once. participant_count appears twice, as 4 inside data and as the text
// "6" beside it, to show which one wins. viewer is a piece of JSON placed after a comma, so it
// must hold at least one member.
QByteArray detailReplyFor(qint64 id, const QByteArray& viewer = R"("joined":true,"role":"participant")") {
    return R"({"success":true,"data":{"id":)" + QByteArray::number(id) + R"(,"title":"活动)" +
           QByteArray::number(id) +
           R"(","start_time":"2026-05-01 09:00:00","location":"虹桥","capacity":"30","participant_count":4,
               "description":"<b>不是标记</b>"},"participant_count":"6",)" +
           viewer + "}";
}

// A missing or unreadable id gives 0, which is the id of no activity in these cases.
qint64 requestedDetailID(const RecordedRequest& request) {
    const QUrlQuery query(QString::fromLatin1(request.rawQuery));
    return query.queryItemValue(QStringLiteral("id")).toLongLong();
}

// Asks whether the widget is hidden within the page, whatever the state of the window around it.
bool visibleIn(const QWidget* widget, const QWidget* root) {
    return widget->isVisibleTo(root);
}

} // namespace

class TestActivityDetail : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    std::unique_ptr<MacActivityWindow> shownWindow(qint64 id = 1) {
        auto window = std::make_unique<MacActivityWindow>(id);
        window->resize(900, 700);
        window->show();
        return window;
    }

    // Answers detail requests for the id that was asked for, with the same viewer fields
    // throughout. Just slowID is delayed, which lets a case make replies arrive in another order
    // than their requests; its default 0 delays none.
    void answerDetails(QByteArray viewer = R"("joined":true,"role":"participant")", int slowID = 0,
                       int delayMs = 0) {
        // The values are captured by copy because the handler stays installed after this method
        // returns.
        server->setHandler(
            [viewer, slowID, delayMs](const RecordedRequest& request) -> std::optional<ScriptedReply> {
                // Returning nothing hands the request on to setReply, which is how joins, disbands
                // and the lists of the pushed pages get their answers.
                if (request.path != u"api/activity.php" || !request.rawQuery.startsWith("action=detail"))
                    return std::nullopt;
                const qint64 id = requestedDetailID(request);
                ScriptedReply reply = ScriptedReply::json(detailReplyFor(id, viewer));
                if (id == slowID)
                    reply.delayMs = delayMs;
                return reply;
            });
    }

    int detailRequests() const {
        int count = 0;
        for (const RecordedRequest& request : server->requests())
            count += request.rawQuery.startsWith("action=detail") ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        signOut();
        // Some cases choose English or Traditional Chinese; without this the Chinese texts
        // expected by later ones would not match.
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        server->clearRequests();
        answerDetails();
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":true})"));
        // Meant for the chat and member pages that the tools open, since the handler has already
        // taken the detail requests.
        server->setReply("GET", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":true,"data":[]})"));
    }

    void joinStateAndMemberTools_data() {
        QTest::addColumn<QByteArray>("viewer");
        QTest::addColumn<QString>("siteRole"); // empty: signed out
        QTest::addColumn<int>("joinState");
        QTest::addColumn<bool>("tools");
        QTest::addColumn<bool>("disband");
        // The states are passed as int, so the test table needs no metatype for the enum.
        const int joined = int(ActivityJoinState::Joined);
        const int pending = int(ActivityJoinState::Pending);
        const int request = int(ActivityJoinState::CanRequest);
        const int hidden = int(ActivityJoinState::Hidden);
        QTest::newRow("member") << QByteArray(R"("joined":true)") << "user" << joined << true << false;
        // Joined wins over pending when both are set, and the number 1 counts as true just like
        // the literal.
        QTest::newRow("joined and pending")
            << QByteArray(R"("joined":1,"join_pending":1)") << "user" << joined << true << false;
        QTest::newRow("pending") << QByteArray(R"("joined":false,"join_pending":true)") << "user" << pending
                                 << false << false;
        // Same reply as in the next row: being signed in makes the difference between offering the
        // request and hiding it.
        QTest::newRow("signed-in stranger")
            << QByteArray(R"("joined":false)") << "user" << request << false << false;
        QTest::newRow("signed out") << QByteArray(R"("joined":false)") << "" << hidden << false << false;
        // The role opens the tools, but disbanding depends on can_delete. Without a joined flag
        // even the owner is in the state that can request to join.
        QTest::newRow("owner who may not disband")
            << QByteArray(R"("role":"owner","can_delete":false)") << "user" << request << true << false;
        QTest::newRow("activity admin")
            << QByteArray(R"("role":"admin")") << "user" << request << true << false;
        // The reverse: can_delete alone shows the disband button and opens no tools.
        QTest::newRow("disband without tools")
            << QByteArray(R"("can_delete":true)") << "user" << request << false << true;
        // Staff get the tools from their role on the site, with no role in the activity.
        QTest::newRow("reviewer staff")
            << QByteArray(R"("joined":false)") << "reviewer" << request << true << false;
        // The field x is a filler, since the viewer text must not be empty.
        QTest::newRow("senior reviewer")
            << QByteArray("\"x\":0") << "senior_reviewer" << request << true << false;
        QTest::newRow("site admin") << QByteArray("\"x\":0") << "admin" << request << true << false;
        // A role on the site is not enough by itself: operations gets no tools, while reviewer,
        // senior_reviewer and admin do.
        QTest::newRow("operations") << QByteArray("\"x\":0") << "operations" << request << false << false;
        // Flags sent as text are ignored, even "1" and "true", so neither joining nor disbanding
        // is granted by them.
        QTest::newRow("text flags read absent")
            << QByteArray(R"("joined":"1","can_delete":"true")") << "" << hidden << false << false;
        // Tools and disbanding follow the reply even without a session, whereas the join state is
        // hidden.
        QTest::newRow("signed-out owner")
            << QByteArray(R"("role":"owner","can_delete":true)") << "" << hidden << true << true;
    }
    void joinStateAndMemberTools() {
        QFETCH(QByteArray, viewer);
        QFETCH(QString, siteRole);
        QFETCH(int, joinState);
        QFETCH(bool, tools);
        QFETCH(bool, disband);
        // init() has already signed out, so an empty role needs nothing more.
        if (!siteRole.isEmpty())
            signIn(member(5, siteRole));
        answerDetails(viewer);
        auto window = shownWindow(3);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->detail().has_value());
        // Checks the static rules first and the widgets after them, so a failure tells whether the
        // rule or its display is wrong.
        QCOMPARE(int(MacActivityDetail::joinStateFor(*detail->detail(), !siteRole.isEmpty())), joinState);
        QCOMPARE(MacActivityDetail::memberToolsFor(*detail->detail(), MacSession::shared().user()), tools);
        QCOMPARE(visibleIn(detail->joinedLabel(), detail), joinState == int(ActivityJoinState::Joined));
        QCOMPARE(visibleIn(detail->pendingLabel(), detail), joinState == int(ActivityJoinState::Pending));
        QCOMPARE(visibleIn(detail->joinButton(), detail), joinState == int(ActivityJoinState::CanRequest));
        // Chat and member links follow the same rule, so they appear and disappear together.
        QCOMPARE(visibleIn(detail->chatLink(), detail), tools);
        QCOMPARE(visibleIn(detail->membersLink(), detail), tools);
        QCOMPARE(visibleIn(detail->disbandButton(), detail), disband);
    }

    void screenShowsTheReply() {
        auto window = shownWindow(3);
        MacActivityDetail* detail = window->detail();
        // Until the reply arrives the title is the general one, and the progress indicator shows.
        QCOMPARE(window->windowTitle(), QStringLiteral("活动"));
        QVERIFY(visibleIn(detail->progressIndicator(), detail));
        QTRY_VERIFY(detail->detail().has_value());
        QCOMPARE(window->windowTitle(), QStringLiteral("活动3"));
        QVERIFY(!visibleIn(detail->progressIndicator(), detail));
        const auto text = [&](const char* name) {
            return detail->findChild<QLabel*>(QLatin1String(name))->text();
        };
        QCOMPARE(text("activityStartTime"), QStringLiteral("2026-05-01 09:00:00"));
        QCOMPARE(text("activityPlace"), QStringLiteral("虹桥"));
        // The outer count "6" wins over the 4 inside data, and the capacity "30" is read although
        // it is sent as text.
        QCOMPARE(text("activityCount"), QStringLiteral("6 / 30"));
        const auto* description = detail->findChild<QLabel*>(QStringLiteral("activityDescription"));
        QCOMPARE(description->text(), QStringLiteral("<b>不是标记</b>"));
        QCOMPARE(description->textFormat(), Qt::PlainText);
        QVERIFY(description->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The first reply has no cover_path, so the cover takes no place; the second reply has one
        // and brings it up.
        QVERIFY(!visibleIn(detail->findChild<QWidget*>(QStringLiteral("activityCover")), detail));

        // The count falls back to the activity's own, then to 0; the capacity to 0.
        server->setHandler([](const RecordedRequest&) -> std::optional<ScriptedReply> {
            return ScriptedReply::json(R"({"success":true,"data":{"id":3,"cover_path":"c.jpg"}})");
        });
        auto reloading = detail->load();
        QTRY_COMPARE(text("activityCount"), QStringLiteral("0 / 0"));
        // With no title in the reply, the window title is made from the id.
        QCOMPARE(window->windowTitle(), QStringLiteral("活动 #3"));
        QVERIFY(visibleIn(detail->findChild<QWidget*>(QStringLiteral("activityCover")), detail));
    }

    void failuresShowTheRetryView_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refusal with message")
            << QByteArray("zh-Hans") << QByteArray(R"({"success":false,"message":"活动不存在"})")
            << QStringLiteral("活动不存在");
        QTest::newRow("refusal without message")
            << QByteArray("zh-Hans") << QByteArray(R"({"success":false})") << QStringLiteral("加载失败");
        QTest::newRow("refusal in English")
            << QByteArray("en") << QByteArray(R"({"success":false})") << QStringLiteral("Failed to load");
        QTest::newRow("refusal in Traditional Chinese")
            << QByteArray("zh-Hant") << QByteArray(R"({"success":false})") << QStringLiteral("載入失敗");
        // Success without data leaves nothing to show, so it is handled as a failed load with the
        // default text.
        QTest::newRow("success without data")
            << QByteArray("zh-Hans") << QByteArray(R"({"success":true})") << QStringLiteral("加载失败");
        // A number as title makes the whole reply unreadable, which has a text of its own,
        // different from a refusal.
        QTest::newRow("unreadable") << QByteArray("zh-Hans")
                                    << QByteArray(R"({"success":true,"data":{"id":1,"title":5}})")
                                    << QStringLiteral("服务器返回异常页面，请稍后重试");
    }
    void failuresShowTheRetryView() {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        // Chosen before the window is built, so the load already fails in that language.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QString::fromLatin1(language));
        server->setHandler([reply](const RecordedRequest&) -> std::optional<ScriptedReply> {
            return ScriptedReply::json(reply);
        });
        auto window = shownWindow(3);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->error().has_value());
        QCOMPARE(*detail->error(), message);
        QVERIFY(visibleIn(detail->errorView(), detail));
        QCOMPARE(detail->errorView()->message(), message);
        QVERIFY(!visibleIn(detail->progressIndicator(), detail));

        // "重试" loads again; a good reply replaces the error with the activity.
        answerDetails();
        // Taken just before the click, so the comparison below shows that the retry asked the
        // server again.
        const int before = detailRequests();
        detail->errorView()->retryButton()->click();
        QTRY_VERIFY(detail->detail().has_value());
        QVERIFY(!detail->error());
        QVERIFY(detailRequests() > before);
        QVERIFY(!visibleIn(detail->errorView(), detail));
    }

    void joinSendsOnceAndReloads() {
        signIn(member(5, QStringLiteral("user")));
        bool joinedOnServer = false;
        // The POST sets the flag and later detail requests read it, so the reload sees the pending
        // state that the join has brought about.
        server->setHandler([&joinedOnServer](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.method == "POST") {
                joinedOnServer = true;
                ScriptedReply reply = ScriptedReply::json(R"({"success":true})");
                // Keeps the join running while the second one is tried.
                reply.delayMs = 300;
                return reply;
            }
            return ScriptedReply::json(
                detailReplyFor(3, joinedOnServer ? R"("join_pending":true)" : R"("joined":false)"));
        });
        auto window = shownWindow(3);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->detail().has_value());
        QVERIFY(detail->joinButton()->isEnabled());
        detail->joinButton()->click();
        QVERIFY(detail->joining());
        QVERIFY(!detail->joinButton()->isEnabled());
        // The disabled button takes no click, so the method is called directly; it has to ignore
        // the call while a join is running.
        auto again = detail->join();
        // joining() lasts until the reload is done as well, which is why the pending label can be
        // checked below without another wait.
        QTRY_VERIFY(!detail->joining());
        QCOMPARE(server->requestsTo(QStringLiteral("api/activity.php")).count(), 3); // detail, join, reload
        QCOMPARE(server->requestsTo("POST", QStringLiteral("api/activity.php")).size(), 1);
        QVERIFY(visibleIn(detail->pendingLabel(), detail));
        QVERIFY(!visibleIn(detail->joinButton(), detail));
    }

    void actionFailuresUseTheFallback_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("Chinese") << QByteArray("zh-Hans") << QStringLiteral("操作失败");
        QTest::newRow("English") << QByteArray("en") << QStringLiteral("Operation failed");
    }
    void actionFailuresUseTheFallback() {
        QFETCH(QByteArray, language);
        QFETCH(QString, message);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QString::fromLatin1(language));
        signIn(member(5, QStringLiteral("user")));
        // The viewer hasn't joined, so the join button is there to be pressed.
        answerDetails(R"("joined":false,"can_delete":true)");
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":false})"));
        auto window = shownWindow(3);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->detail().has_value());
        detail->joinButton()->click();
        QTRY_VERIFY(!detail->joining());
        // The refusal has no message, so the fallback appears in the chosen language.
        QCOMPARE(detail->error(), std::optional<QString>(message));
        // The content stays usable under the error.
        QVERIFY(visibleIn(detail->content(), detail));
        // The button is released after the failure, so the member can try again without a reload.
        QVERIFY(detail->joinButton()->isEnabled());
    }

    void disbandConfirmsAndClosesTheWindow() {
        // Created before the window, so that no dismissal is missed.
        WindowHookRecorder hooks;
        signIn(member(5, QStringLiteral("user")));
        answerDetails(R"("role":"owner","can_delete":true)");
        auto window = shownWindow(4);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->detail().has_value());

        detail->disbandButton()->click();
        // The click returns with the box open, so the confirmation doesn't block in a loop of its
        // own and can be looked up right away.
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("activityDisbandConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("确定解散此活动？"));
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("activityDisbandCancel"));
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        cancel->click();
        // Gives a wrongly sent disband time to arrive; the single request counted below is the
        // first load.
        QTest::qWait(100);
        QVERIFY(server->requestsTo(QStringLiteral("api/activity.php")).size() == 1);
        QVERIFY(hooks.dismissed().isEmpty());

        // A refusal keeps the window open with the error; a success closes it.
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":false,"message":"还有人"})"));
        // Opens the confirmation without the disband button; it asks anew, since the earlier box
        // was cancelled.
        QMessageBox* refused = detail->openDisbandConfirmation();
        refused->findChild<QPushButton*>(QStringLiteral("activityDisbandConfirm"))->click();
        QTRY_COMPARE(detail->error(), std::optional<QString>(QStringLiteral("还有人")));
        QVERIFY(hooks.dismissed().isEmpty());
        server->setReply("POST", QStringLiteral("api/activity.php"),
                         ScriptedReply::json(R"({"success":true})"));
        QMessageBox* confirmed = detail->openDisbandConfirmation();
        auto* confirm = confirmed->findChild<QPushButton*>(QStringLiteral("activityDisbandConfirm"));
        QCOMPARE(confirm->text(), QStringLiteral("解散"));
        confirm->click();
        // The list must hold exactly one entry, made of the kind of window and the id. The refused
        // attempt before it has therefore dismissed nothing.
        QTRY_COMPARE(hooks.dismissed(), QStringList{QStringLiteral("activity:4")});
        const RecordedRequest last =
            server->requestsTo("POST", QStringLiteral("api/activity.php")).constLast();
        QCOMPARE(last.rawQuery, QByteArray("action=disband"));
        QCOMPARE(last.body, QByteArray("activity_id=4"));
    }

    void disbandingAPushedDetailGoesBack() {
        WindowHookRecorder hooks;
        signIn(member(5, QStringLiteral("user")));
        answerDetails(R"("role":"owner","can_delete":true)");
        // A plain stack with a root page under the detail, so there is a page to return to: depth
        // 2 after the push.
        MacNavigationStack stack;
        stack.setRoot(new QWidget(), QStringLiteral("活动"));
        stack.resize(900, 700);
        stack.show();
        auto* detail = new MacActivityDetail(8);
        stack.push(detail, QStringLiteral("活动"));
        QTRY_VERIFY(detail->detail().has_value());
        // Skips the confirmation and uses the success reply from init(). Depth 1 then means that
        // the page went back, and no window is dismissed, unlike when the detail is the window's
        // first page.
        auto disbanding = detail->disband();
        QTRY_COMPARE(stack.depth(), 1);
        QVERIFY(hooks.dismissed().isEmpty());
    }

    void staleRepliesAreDroppedAcrossAnIdChange() {
        signIn(member(5, QStringLiteral("user")));
        // Activity 2 takes 600 ms, long enough to check the page between the change and its reply.
        answerDetails(R"("joined":false,"can_delete":true,"role":"owner")", 2, 600);
        auto window = shownWindow(1);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->detail().has_value());
        QVERIFY(detail->actionsEnabled());

        // Activity 2 answers slowly: activity 1 stays on screen, but nothing on it acts.
        detail->setActivityID(2);
        // The shown id stays at 1 until activity 2 has arrived. While the two differ the buttons
        // are locked, because pressing one would act on an activity that isn't the one on screen.
        QCOMPARE(detail->shownActivityID(), std::optional<qint64>(1));
        QVERIFY(!detail->actionsEnabled());
        QVERIFY(!detail->joinButton()->isEnabled());
        QVERIFY(!detail->disbandButton()->isEnabled());
        QVERIFY(!detail->chatLink()->isEnabled());
        QVERIFY(!detail->membersLink()->isEnabled());
        server->clearRequests();
        // Called directly because the button is disabled; the method must refuse on its own.
        auto ignored = detail->join();
        QTest::qWait(50);
        // A detail request may still be recorded here, so just a POST counts as an action.
        for (const RecordedRequest& request : server->requests())
            QVERIFY(request.method != "POST");

        // A load for 1 that ends after the change is dropped, whatever its order.
        answerDetails(R"("joined":false)", 1, 900);
        // Now activity 1 is the slow one. It is loaded and left again before it answers, so the
        // reply for 2 comes first and the one for 1 arrives late, when it must not replace what is
        // shown.
        detail->setActivityID(1);
        auto slowOne = detail->load();
        detail->setActivityID(2);
        QTRY_COMPARE(detail->shownActivityID(), std::optional<qint64>(2));
        QCOMPARE(window->windowTitle(), QStringLiteral("活动2"));
        // 1200 ms outlasts the 900 ms of the late reply, so it has come and been dropped by the
        // checks below.
        QTest::qWait(1200);
        QCOMPARE(detail->shownActivityID(), std::optional<qint64>(2));
        QCOMPARE(detail->detail()->data->id, 2);
        QVERIFY(detail->actionsEnabled());
    }

    void toolsPushAndComingBackReloads() {
        signIn(member(5, QStringLiteral("user")));
        answerDetails(R"("joined":true,"role":"owner")");
        auto window = shownWindow(3);
        MacActivityDetail* detail = window->detail();
        QTRY_VERIFY(detail->detail().has_value());
        // Read before leaving the page, so a higher count later proves that coming back loads
        // again.
        const int loads = detailRequests();

        detail->chatLink()->click();
        QCOMPARE(window->navigation()->depth(), 2);
        QCOMPARE(window->navigation()->currentTitleKey(), QStringLiteral("活动聊天"));
        QVERIFY(qobject_cast<MacActivityChat*>(window->navigation()->currentPage()));
        // Back from the chat the page must load again, since the activity may have changed
        // meanwhile.
        QVERIFY(window->navigation()->back());
        QTRY_VERIFY(detailRequests() > loads);

        detail->membersLink()->click();
        auto* members = qobject_cast<MacActivityMembers*>(window->navigation()->currentPage());
        QVERIFY(members);
        // The role owner in the reply reaches the member page; staff who aren't the owner see the
        // link as well.
        QVERIFY(members->owner());
        QCOMPARE(window->navigation()->currentTitleKey(), QStringLiteral("参与者"));
    }

    void closingDuringAJoinCrashesNothing() {
        signIn(member(5, QStringLiteral("user")));
        answerDetails(R"("joined":false)");
        ScriptedReply slow = ScriptedReply::json(R"({"success":false,"message":"迟到"})");
        slow.delayMs = 300;
        server->setReply("POST", QStringLiteral("api/activity.php"), slow);
        auto window = shownWindow(3);
        QTRY_VERIFY(window->detail()->detail().has_value());
        window->detail()->joinButton()->click();
        // The join must have reached the server before the window goes, or there would be no late
        // reply to survive.
        QVERIFY(server->waitForRequest("POST", QStringLiteral("api/activity.php")));
        window.reset();
        // 500 ms outlasts the reply's 300 ms, so it arrives after the window is gone.
        QTest::qWait(500);
        // Nothing is reloaded for the window that went.
        QCOMPARE(server->requestsTo(QStringLiteral("api/activity.php")).constLast().method,
                 QByteArray("POST"));
    }
};

SKYVANE_TEST_MAIN(TestActivityDetail)
#include "tst_activitydetail.moc"
