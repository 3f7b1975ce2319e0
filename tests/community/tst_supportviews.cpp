/*
 * Drives the support windows against a scripted server: a single thread, the page that lists
 * threads, and the sheet that creates one. Each test sets up replies, acts through the widgets or
 * through send() and submit(), then checks both what the view holds and which requests were
 * recorded. Replies arrive through the event loop, so results that depend on them are waited for,
 * while plain comparisons mark what must hold at once. One server serves the whole class, so
 * init() clears its requests and handler and signs in member 1 before each test.
 */
#include "support/TestMain.h"

#include "community/CommunityTestSupport.h"
#include "community/MacSupportThread.h"
#include "community/MacSupportView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// GET and POST share this one path. The action name tells requests apart: it is in the query of a
// GET and in the JSON body of a POST.
const QString kSupportPath = QStringLiteral("api/mobile/cs.php");

// Id 7 gets the body "m7". `extra` goes in just before the closing brace, so it has to bring its
// own leading comma.
QByteArray supportMessage(qint64 id, const QByteArray& extra = {}) {
    return R"({"id":)" + QByteArray::number(id) +
           R"(,"thread_id":3,"sender_id":2,"is_mine":false,"is_staff":true,"msg_type":"text","body":"m)" +
           QByteArray::number(id) + R"(","created_at":"t")" + extra + "}";
}

// Ids are written in the order given, and callers pass them newest first, so a view that shows
// them in ascending order has sorted them itself. `thread` is raw JSON, which lets a test add
// report fields.
QByteArray supportPage(const QList<qint64>& ids, bool hasMore,
                       const QByteArray& thread = R"({"id":3,"title":"T"})") {
    QByteArray messages;
    for (qint64 id : ids)
        messages += (messages.isEmpty() ? "" : ",") + supportMessage(id);
    return R"({"success":true,"thread":)" + thread + R"(,"messages":[)" + messages + R"(],"has_more":)" +
           (hasMore ? "true" : "false") + "}";
}

QList<qint64> supportIDs(const QList<CSMessage>& messages) {
    QList<qint64> ids;
    for (const CSMessage& message : messages)
        ids.append(message.id);
    return ids;
}

// Yields the bare action name for a GET but the whole body for any other method, so comparing the
// result with an action name matches GET requests only.
QByteArray supportAction(const RecordedRequest& request) {
    if (request.method == "GET")
        return QUrlQuery(QString::fromLatin1(request.rawQuery))
            .queryItemValue(QStringLiteral("action"))
            .toLatin1();
    return request.body;
}

// With SKYVANE_SHOT set to `name`, the test stops here for SKYVANE_SHOT_HOLD_MS so a screenshot
// of the real window can be taken under Xvfb.
void holdSupportShot(const char* name) {
    if (qEnvironmentVariable("SKYVANE_SHOT") == QLatin1String(name))
        QTest::qWait(qEnvironmentVariableIntValue("SKYVANE_SHOT_HOLD_MS"));
}

} // namespace

class TestSupportViews : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // Runs once, before the first init(), so the in-memory credentials and the fake server are in
    // place before any member signs in or any view sends a request.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Runs before each data row as well. An empty handler removes the one a previous test
    // installed, which would otherwise go on answering.
    void init() {
        server->clearRequests();
        server->setHandler({});
        signInMember(1);
    }

    void merging() {
        // All messages of one list share a body, so the body of a surviving duplicate tells which
        // list it came from.
        auto make = [](QList<qint64> ids, const QString& body) {
            QList<CSMessage> out;
            for (qint64 id : ids) {
                CSMessage message;
                message.id = id;
                message.body = body;
                out.append(message);
            }
            return out;
        };
        // Id 3 is in both lists: it must appear once, with the body of the first list. The result
        // is in ascending order although the first list is descending.
        const QList<CSMessage> merged = MacSupportThread::mergedMessages(
            make({5, 4, 3}, QStringLiteral("new")), make({3, 6, 7}, QStringLiteral("held")), true);
        QCOMPARE(supportIDs(merged), (QList<qint64>{3, 4, 5, 6, 7}));
        QCOMPARE(merged.first().body, QStringLiteral("new"));
        // With false as the last argument the second list is dropped, so id 1 is gone and only 8
        // and 9 remain.
        QCOMPARE(supportIDs(MacSupportThread::mergedMessages(make({9, 8}, {}), make({1}, {}), false)),
                 (QList<qint64>{8, 9}));
    }

    // "加载更多" pages back from the smallest id; "刷新" returns to the newest page only.
    void threadPagesAndRefresh() {
        // The three replies are queued in the order they will be used: the first page, the older
        // page, then the refresh. The older page repeats id 10 on purpose, so 3 + 3 messages must
        // merge into 5.
        server->enqueueReply("GET", kSupportPath, ScriptedReply::json(supportPage({12, 11, 10}, true)));
        server->enqueueReply("GET", kSupportPath, ScriptedReply::json(supportPage({10, 9, 8}, false)));
        server->enqueueReply("GET", kSupportPath, ScriptedReply::json(supportPage({12, 11, 10}, true)));
        MacSupportThread view(3, false);
        view.show();
        QTRY_COMPARE(view.messages().size(), 3);
        // The smallest id held is the cursor for the next older page. It is 10 now and becomes 8
        // once the second page is merged.
        QCOMPARE(view.before(), std::optional<qint64>(10));
        QVERIFY(view.loadMoreButton());
        view.loadMoreButton()->click();
        QTRY_COMPARE(view.messages().size(), 5);
        QCOMPARE(supportIDs(view.messages()), (QList<qint64>{8, 9, 10, 11, 12}));
        QCOMPARE(view.before(), std::optional<qint64>(8));
        // The second page says has_more is false, so there is no button left that could ask for
        // more.
        QVERIFY(!view.loadMoreButton());
        const QList<RecordedRequest> sent = server->requestsTo(kSupportPath);
        QCOMPARE(sent[1].rawQuery, QByteArray("action=messages&thread_id=3&before_id=10"));
        view.refreshButton()->click();
        // Going from 5 messages back to 3 shows that a refresh replaces what was loaded. Its
        // request carries no before_id.
        QTRY_COMPARE(view.messages().size(), 3);
        QCOMPARE(server->requestsTo(kSupportPath).last().rawQuery, QByteArray("action=messages&thread_id=3"));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("supportThreadTitle"))->text(), QStringLiteral("T"));
    }

    // A long thread builds only the message rows near what is shown.
    void longThreadBuildsRowsInView() {
        // Ids 300 down to 101 make 200 messages, all of which the view holds as data even though
        // few get a row.
        QList<qint64> ids;
        for (qint64 id = 300; id > 100; --id)
            ids.append(id);
        server->enqueueReply("GET", kSupportPath, ScriptedReply::json(supportPage(ids, false)));
        MacSupportThread view(3, false);
        view.resize(600, 500);
        view.show();
        QTRY_COMPARE(view.messages().size(), 200);
        QTRY_VERIFY(!view.findChildren<QWidget*>(QStringLiteral("supportMessageRow")).isEmpty());
        // The wait above ends with the first row. This pause lets further rows be built, so the
        // limit below is not checked too early.
        QTest::qWait(20);
        QVERIFY(view.findChildren<QWidget*>(QStringLiteral("supportMessageRow")).size() < 60);
    }

    // A thread opens at its newest message, keeps to it while rows are built, and shows each
    // message the member sends, even after scrolling up to read older ones.
    void opensAtTheNewestAndShowsWhatIsSent() {
        QList<qint64> ids;
        for (qint64 id = 60; id >= 1; --id)
            ids.append(id);
        server->setReply("GET", kSupportPath, ScriptedReply::json(supportPage(ids, false)));
        MacSupportThread view(3, false);
        view.resize(600, 500);
        view.show();
        QTRY_COMPARE(view.messages().size(), 60);
        const QScrollBar* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
        // Before the layout has run, value and maximum can both be 0 and would compare equal.
        // Asking for a maximum above 0 makes the check mean that the view really is scrolled to
        // the end.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        holdSupportShot("opened");

        // Moves to the oldest message, so a later position at the bottom can only come from
        // sending.
        view.findChild<QScrollArea*>()->verticalScrollBar()->setValue(0);
        QList<qint64> withSent = ids;
        // The page is replaced before sending because a successful send reloads the thread. The
        // POST reply carries no message, so number 61 can only come from that reload.
        withSent.prepend(61);
        server->setReply("GET", kSupportPath, ScriptedReply::json(supportPage(withSent, false)));
        server->setReply("POST", kSupportPath, ScriptedReply::json(R"({"success":true})"));
        view.messageField()->setPlainText(QStringLiteral("还在吗"));
        QVERIFY(!awaitVoid(view.send()));
        QCOMPARE(view.messages().size(), 61);
        QTRY_VERIFY(bar->value() > 0 && bar->value() == bar->maximum());
        holdSupportShot("sent");
    }

    // The answer is a multi-line field: Return starts a new line, Ctrl+Return sends.
    void controlReturnSends() {
        server->setReply("GET", kSupportPath, ScriptedReply::json(supportPage({1}, false)));
        server->setReply("POST", kSupportPath, ScriptedReply::json(R"({"success":true})"));
        MacSupportThread view(3, false);
        view.show();
        // A widget gets the keyboard focus only in an active window, so the window has to be
        // active before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_COMPARE(view.messages().size(), 1);
        view.messageField()->setFocus();
        QTest::keyClicks(view.messageField(), QStringLiteral("a"));
        QTest::keyClick(view.messageField(), Qt::Key_Return);
        QTest::keyClicks(view.messageField(), QStringLiteral("b"));
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral("a\nb"));
        // Forgets the request that loaded the thread, so the first one recorded from here on is
        // the POST.
        server->clearRequests();
        QTest::keyClick(view.messageField(), Qt::Key_Return, Qt::ControlModifier);
        // The field is cleared only after the server has accepted the message, so an empty field
        // also means the request has been recorded.
        QTRY_COMPARE(view.messageField()->toPlainText(), QString());
        // In this raw string \n is a backslash and an n, which is how JSON writes the line break
        // that Return typed.
        QCOMPARE(server->requestsTo(kSupportPath).first().body,
                 QByteArray(R"({"action":"send_text","body":"a\nb","thread_id":3,"as_staff":false})"));
    }

    // Sending: the text as typed; kept on a failure, cleared and reloaded on success. Member
    // mode never answers as staff.
    void sendFlow() {
        server->setReply("GET", kSupportPath, ScriptedReply::json(supportPage({1}, false)));
        MacSupportThread view(3, true);
        view.show();
        QTRY_COMPARE(view.messages().size(), 1);
        // Text made only of blanks and line breaks cannot be sent, but blanks around real text are
        // kept: " hi " goes out with both spaces.
        view.messageField()->setPlainText(QStringLiteral(" \n "));
        QVERIFY(!view.sendButton()->isEnabled());
        view.messageField()->setPlainText(QStringLiteral(" hi "));
        QVERIFY(view.sendButton()->isEnabled());
        // The refusal has no message of its own, so the view has to supply its own text, "发送失败".
        server->setReply("POST", kSupportPath, ScriptedReply::json(R"({"success":false})"));
        // A refused send still completes without an error. The failure is reported through
        // action(), so callers must look there and not at the awaited result.
        QVERIFY(!awaitVoid(view.send()));
        QCOMPARE(view.messageField()->toPlainText(), QStringLiteral(" hi "));
        QCOMPARE(view.action()->message().value_or(QString()), QStringLiteral("发送失败"));
        // Staff mode without a confirmed status still sends as a member.
        QCOMPARE(server->requestsTo(kSupportPath).last().body,
                 QByteArray(R"({"action":"send_text","body":" hi ","thread_id":3,"as_staff":false})"));
        view.action()->setMessage(std::nullopt);
        server->setReply("POST", kSupportPath, ScriptedReply::json(R"({"success":true})"));
        server->clearRequests();
        // The view was built in staff mode, and now the callback confirms it as well. Both are
        // needed before as_staff becomes true.
        view.setStaffConfirmed([] { return true; });
        QVERIFY(!awaitVoid(view.send()));
        QCOMPARE(view.messageField()->toPlainText(), QString());
        const QList<RecordedRequest> sent = server->requestsTo(kSupportPath);
        // One send makes exactly two requests, in this order: the POST and then the GET that
        // reloads the thread.
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent[0].body.contains(R"("as_staff":true)"));
        QCOMPARE(sent[1].method, QByteArray("GET"));
    }

    void deleteButtonByModeAndRole_data() {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("offered");
        // An admin has the role but is in member mode, so nothing is offered. The other rows keep
        // staff mode and vary the role, which shows that both conditions count.
        QTest::newRow("member mode") << false << QStringLiteral("admin") << false;
        QTest::newRow("staff reviewer") << true << QStringLiteral("reviewer") << true;
        QTest::newRow("staff without reports") << true << QStringLiteral("user") << false;
    }
    void deleteButtonByModeAndRole() {
        QFETCH(bool, staff);
        QFETCH(QString, role);
        QFETCH(bool, offered);
        // Replaces the member that init() signed in, before the view is built, so the view sees
        // the role of this row from the start.
        signInMember(40, role);
        // Every row gets a thread with a reported photo, so a missing button can only be due to
        // the mode or the role.
        server->setReply(
            "GET", kSupportPath,
            ScriptedReply::json(supportPage(
                {1}, false,
                R"({"id":3,"report_reason":"<script>x</script>","reported_photo":{"id":77,"title":"P"}})")));
        MacSupportThread view(3, staff);
        view.show();
        // Until the thread has loaded there is nothing to offer a button for, and the rows that
        // expect none would pass without testing anything.
        QTRY_VERIFY(view.thread().has_value());
        QCOMPARE(view.deletePhotoButton() != nullptr, offered);
        auto* reason = view.findChild<QLabel*>(QStringLiteral("supportReportReason"));
        QVERIFY(reason);
        // A QLabel guesses by default whether its text is rich text. The reason is written by a
        // member, so the format is fixed to plain and the tags are shown as typed.
        QCOMPARE(reason->textFormat(), Qt::PlainText);
        QCOMPARE(reason->text(), QStringLiteral("<script>x</script>"));
    }

    // Staff mode: no staff list without "can_staff"; the alert text and the member stays.
    void staffGate() {
        server->setReply("GET", kSupportPath, ScriptedReply::json(R"({"success":true,"can_staff":false})"));
        MacSupportView view(true);
        view.show();
        QTRY_VERIFY(view.action()->message().has_value());
        QCOMPARE(*view.action()->message(), QStringLiteral("登录已过期，请重新登录"));
        // Each request so far must be the status check: the staff list may not be asked for until
        // can_staff has been confirmed.
        for (const RecordedRequest& request : server->requestsTo(kSupportPath))
            QCOMPARE(supportAction(request), QByteArray("status"));
        // The text speaks of an expired login, but the session must survive: lacking staff rights
        // does not sign the member out.
        QVERIFY(MacSession::shared().signedIn());
        QVERIFY(!view.staffConfirmed());
        QVERIFY(!view.composeButton());
        QCOMPARE(view.windowTitle(), QStringLiteral("客服处理"));
    }

    void staffListWhenAllowed() {
        // Answers by action, since the page asks for the status, then the list, then the messages
        // of the selected thread, each with a different reply. Any other action gets the page of
        // messages.
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            const QByteArray action = supportAction(request);
            if (action == "status")
                return ScriptedReply::json(R"({"success":true,"can_staff":true})");
            if (action == "staff_threads")
                return ScriptedReply::json(R"({"success":true,"threads":[{"id":3,"title":""}]})");
            return ScriptedReply::json(supportPage({1}, false));
        });
        MacSupportView view(true);
        view.show();
        QTRY_COMPARE(view.threads().size(), 1);
        QVERIFY(view.staffConfirmed());
        // The server sent an empty title, so the list falls back to a general name instead of
        // showing a blank row.
        QCOMPARE(view.threadList()->model()->index(0, 0).data().toString(), QStringLiteral("客服反馈"));
        view.setSelection(3);
        QVERIFY(view.threadView());
        // Another member: the list and the selection leave at once, and the confirmation too.
        signInMember(2);
        // Compared without waiting: signing in another member has to empty the page before
        // signInMember() returns, so the new member never sees the old threads.
        QCOMPARE(view.threads().size(), 0);
        QVERIFY(!view.selection());
        QVERIFY(!view.threadView());
        QVERIFY(!view.staffConfirmed());
    }

    // With the server gone, the page and its open thread fail together as the page shows again:
    // one alert says so, not one per view, and the threads and messages stay. After it is closed,
    // "刷新" brings both back once the server is.
    void serverDownShowsOneAlert() {
        // The handler stays installed until the next init(), after this function has returned. It
        // holds its own share of the flag, so a late request does not read a dead local variable.
        auto down = std::make_shared<bool>(false);
        server->setHandler([down](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (*down)
                return ScriptedReply::dropped();
            if (supportAction(request) == "my_threads")
                return ScriptedReply::json(R"({"success":true,"threads":[{"id":3,"title":"T"}]})");
            return ScriptedReply::json(supportPage({12, 11}, false));
        });
        MacSupportView view(false);
        view.resize(1000, 700);
        view.show();
        QTRY_COMPARE(view.threads().size(), 1);
        view.setSelection(3);
        QVERIFY(view.threadView());
        QTRY_COMPARE(view.threadView()->messages().size(), 2);

        *down = true;
        // Showing the page again makes both the list and the open thread reload, which is how the
        // two failures come about together.
        view.hide();
        view.show();
        // Both views must have failed before the boxes are counted. After only one failure a count
        // of 1 would prove nothing.
        QTRY_VERIFY(view.action()->message() && view.threadView()->action()->message());
        holdSupportShot("down");
        QCOMPARE(visibleMessageBoxes().size(), 1);
        QCOMPARE(view.threads().size(), 1);
        QCOMPARE(view.threadList()->model()->rowCount(), 1);
        QCOMPARE(view.threadView()->messages().size(), 2);

        // One click has to clear the message of both views, since the single alert speaks for
        // both.
        visibleMessageBoxes().constFirst()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QTRY_VERIFY(!view.action()->message() && !view.threadView()->action()->message());
        QTRY_VERIFY(visibleMessageBoxes().isEmpty());
        *down = false;
        server->clearRequests();
        view.refreshButton()->click();
        view.threadView()->refreshButton()->click();
        // One request from each refresh button: the list and the thread reload separately.
        QTRY_COMPARE(server->requestsTo(kSupportPath).size(), 2);
        QTRY_COMPARE(view.threadView()->messages().size(), 2);
        QVERIFY(visibleMessageBoxes().isEmpty());
    }

    // Creating: the text kept on failure (sheet open, message in red), on success the sheet
    // closes, the list reloads and the new thread is selected.
    void createFlow() {
        server->setReply("GET", kSupportPath, ScriptedReply::json(R"({"success":true,"threads":[]})"));
        MacSupportView view(false);
        view.show();
        // At least: on a loaded machine the previous test's view can still have a request arriving.
        QTRY_VERIFY(!server->requestsTo(kSupportPath).isEmpty());
        QVERIFY(!view.threadView());
        MacSupportComposer* sheet = view.openComposer();
        QVERIFY(!sheet->submitButton()->isEnabled());
        sheet->editor()->setPlainText(QStringLiteral(" 问题 "));
        QVERIFY(sheet->submitButton()->isEnabled());
        // This refusal brings its own message, so the sheet shows the server's words.
        server->setReply("POST", kSupportPath,
                         ScriptedReply::json(R"({"success":false,"message":"太频繁"})"));
        // As with send(), a refused submit completes without an error. The failure shows in the
        // sheet and in action().
        QVERIFY(!awaitVoid(view.submit()));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->messageLabel()->text(), QStringLiteral("太频繁"));
        QCOMPARE(sheet->editor()->toPlainText(), QStringLiteral(" 问题 "));
        sheet->reject();
        QVERIFY(!sheet->isVisible());
        // Rejecting the sheet only hides it, so the draft is still there when it is opened again.
        // The steps below go on using `sheet`, which relies on openComposer() showing that same
        // sheet.
        QCOMPARE(view.openComposer()->editor()->toPlainText(), QStringLiteral(" 问题 "));

        server->clearRequests();
        server->setReply("POST", kSupportPath, ScriptedReply::json(R"({"success":true,"thread":{"id":8}})"));
        // One reply serves two requests: the reloaded list reads "threads" and the view of the new
        // thread reads "messages".
        server->setReply(
            "GET", kSupportPath,
            ScriptedReply::json(R"({"success":true,"threads":[{"id":8,"title":"新"}],"messages":[]})"));
        // The feedback is a multi-line field: Ctrl+Return submits it (once the failure's alert
        // is dismissed and the sheet has the keyboard again).
        view.action()->setMessage(std::nullopt);
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        sheet->editor()->setFocus();
        QTest::keyClick(sheet->editor(), Qt::Key_Return, Qt::ControlModifier);
        // The selection comes from the id in the POST reply, so waiting for 8 also waits for that
        // reply to be handled.
        QTRY_COMPARE(view.selection(), std::optional<qint64>(8));
        // The text is sent with its outer spaces, exactly as it was typed.
        QCOMPARE(server->requestsTo(kSupportPath).first().body,
                 QByteArray(R"({"action":"create_thread","body":" 问题 "})"));
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->editor()->toPlainText(), QString());
        QVERIFY(view.threadView());
        QCOMPARE(view.threadView()->threadID(), 8);
    }
};

SKYVANE_TEST_MAIN(TestSupportViews)
#include "tst_supportviews.moc"
