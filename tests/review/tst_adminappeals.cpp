/*
 * Drives the appeals page against a scripted fake server and checks what it lists, filters, sends
 * and keeps. A test first sets the server's replies, then loads the page through load(), its
 * refresh button, F5 or by showing it, and compares the page's state with the requests the server
 * recorded. The one FakeServer is shared by the tests, so init() restores its replies, empties its
 * request log and signs in again before each run. The order within a test matters: a reply must be
 * set before the action that asks for it, and an asynchronous step must be awaited or polled
 * before its result is read.
 */
#include "support/TestMain.h"

#include "ReviewConsoleSupport.h"

#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/MacAdminAppeals.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"
#include "ui/MacRemoteImage.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Builds one row as raw JSON. A null title or member leaves its key out, so appealRowJSON(3, {},
// {}) gives {"id":3}, while an empty but non-null text would still write the key. Nothing is
// escaped, so the texts must already be valid inside a JSON string, and a non-empty extra has to
// begin with its own comma.
QByteArray appealRowJSON(qint64 id, const QByteArray& title, const QByteArray& member,
                         const QByteArray& extra = {}) {
    QByteArray row = R"({"id":)" + QByteArray::number(id);
    if (!title.isNull())
        row += R"(,"photo_title":")" + title + "\"";
    if (!member.isNull())
        row += R"(,"username":")" + member + "\"";
    return row + extra + '}';
}

// Joins the rows with a comma before each one but the first. No rows gives "appeals":[], a
// successful reply with an empty list rather than one without the key.
QByteArray appealsReplyJSON(const QList<QByteArray>& rows) {
    QByteArray out = R"({"success":true,"appeals":[)";
    for (qsizetype i = 0; i < rows.size(); ++i)
        out += (i ? "," : "") + rows.at(i);
    return out + "]}";
}

QList<qint64> appealIDs(const QList<AdminAppealItem>& appeals) {
    QList<qint64> out;
    for (const AdminAppealItem& appeal : appeals)
        out.append(appeal.id);
    return out;
}

// Reads the most recent decision the server recorded. last() needs at least one such request, so
// callers first wait until the decision has been sent.
QJsonObject appealDecisionBody(const FakeServer& server) {
    return QJsonDocument::fromJson(server.requestsTo(QStringLiteral("api/handle_appeal.php")).last().body)
        .object();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() and cleanup() around each of those
// runs.
class TestAdminAppeals : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // A page with the rows loaded once, not shown.
    std::unique_ptr<MacAdminAppeals> loadedAppeals(const QList<QByteArray>& rows) {
        auto page = std::make_unique<MacAdminAppeals>();
        server->setReply("GET", QStringLiteral("api/get_appeals.php"),
                         ScriptedReply::json(appealsReplyJSON(rows)));
        auto loading = page->load();
        // Waiting here means the rows are in place when the caller gets the page. This load also
        // counts as the first GET in the server's log, which the tests that count requests rely
        // on.
        awaitVoid(std::move(loading));
        return page;
    }

    // The rows go from complete to bare: the first has each field, the second a file path of two
    // spaces, the third only an id. Both titles contain a space, which the search test for a
    // single space depends on.
    QList<QByteArray> threeAppeals() const {
        return {appealRowJSON(1, "Sunset Taxi", "alice",
                              R"(,"file_path":"uploads/a.jpg","reason":"请复核","rejection_reasons":"偏暗",)"
                              R"("created_at":"2026-12-12 18:02:41")"),
                appealRowJSON(2, "雨后 起飞", "Bob", R"(,"file_path":"  ")"), appealRowJSON(3, {}, {})};
    }

private Q_SLOTS:
    void initTestCase() {
        // Must come before the first sign-in, which happens in init().
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // Puts back harmless defaults, an empty list and an accepted decision, because a reply set by
    // one test would otherwise still be answering in the next. The log is emptied too, so request
    // counts start from zero in each run.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/get_appeals.php"),
                         ScriptedReply::json(appealsReplyJSON({})));
        server->setReply("POST", QStringLiteral("api/handle_appeal.php"),
                         ScriptedReply::json(R"({"success":true,"message":"ok"})"));
        // The hub's access table grants the appeals module to this role.
        signInStaff(1, QStringLiteral("senior_reviewer"));
    }

    // Ends the session so that no signed-in member carries over into the next run.
    void cleanup() { MacSession::shared().expire(); }

    void loadsWhenShownAndRefreshReplacesTheRows() {
        MacAdminAppeals page;
        server->setReply("GET", QStringLiteral("api/get_appeals.php"),
                         ScriptedReply::json(appealsReplyJSON(threeAppeals())));
        page.show();
        // Showing the page only starts the load, so the result is polled for instead of being read
        // at once.
        QTRY_COMPARE(appealIDs(page.items()), (QList<qint64>{1, 2, 3}));
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_appeals.php")).first().rawQuery,
                 QByteArray("status=pending"));
        QCOMPARE(page.table()->rowCount(), 3);
        QCOMPARE(page.table()->item(0, 0)->text(), QStringLiteral("Sunset Taxi"));
        // The expected text comes from the same formatter, which keeps the check independent of
        // the locale's date layout. The next check then proves the time was dropped: 18:02:41
        // would have brought colons into the cell.
        QCOMPARE(page.table()->item(0, 2)->text(), *formatServerDate(QStringLiteral("2026-12-12 18:02:41"),
                                                                     DateStyle::Medium, DateStyle::None));
        QVERIFY(!page.table()->item(0, 2)->text().contains(u':'));
        QCOMPARE(page.table()->item(2, 0)->text(), QString());
        QCOMPARE(page.table()->item(2, 2)->text(), QString()); // no date: an empty cell

        // Id 2 sits in the second row now and in the first row after the refresh, so the later
        // check shows that the selection follows the id and not the row position.
        page.setSelection(2);
        server->setReply("GET", QStringLiteral("api/get_appeals.php"),
                         ScriptedReply::json(
                             appealsReplyJSON({appealRowJSON(2, "b", "Bob"), appealRowJSON(4, "d", "x")})));
        page.refreshButton()->click();
        QTRY_COMPARE(appealIDs(page.items()), (QList<qint64>{2, 4}));
        // One request came from showing the page and one from the button.
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_appeals.php")).size(), 2);
        QCOMPARE(page.selection(), std::optional<qint64>(2)); // a load leaves the selection alone

        // An empty list is an empty table, without a placeholder over it.
        server->setReply("GET", QStringLiteral("api/get_appeals.php"),
                         ScriptedReply::json(appealsReplyJSON({})));
        page.refresh();
        QTRY_COMPARE(page.table()->rowCount(), 0);
        // An empty list is a normal result, so no message may be left behind.
        QVERIFY(!page.action()->message());
    }

    // Starts two loads and lets the older one finish last. The page has to ignore whatever the
    // older one brings, be it rows or an error, or an appeal already decided could come back into
    // the list.
    void onlyTheNewestLoadWritesTheList() {
        auto page = std::make_unique<MacAdminAppeals>();
        ScriptedReply slow =
            ScriptedReply::json(appealsReplyJSON({appealRowJSON(1, "decided meanwhile", "a")}));
        // Long enough for the second load to finish while this answer is still held back.
        slow.delayMs = 400;
        server->enqueueReply("GET", QStringLiteral("api/get_appeals.php"), slow);
        auto older = page->load();
        // The slow reply has to be claimed by the first load before another is queued. Without
        // this wait the two loads could get each other's answers and the test would prove nothing.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/get_appeals.php")));
        server->enqueueReply("GET", QStringLiteral("api/get_appeals.php"),
                             ScriptedReply::json(appealsReplyJSON({appealRowJSON(2, "b", "b")})));
        auto newer = page->load();
        awaitVoid(std::move(newer));
        QCOMPARE(appealIDs(page->items()), QList<qint64>{2});
        // The older load is still awaited to its end, since only then has its row 1 had the chance
        // to overwrite row 2.
        awaitVoid(std::move(older));
        QCOMPARE(appealIDs(page->items()), QList<qint64>{2});

        // A failure of a superseded load says nothing either.
        ScriptedReply slowFailure = ScriptedReply::json(R"({"success":false,"message":"旧的失败"})");
        slowFailure.delayMs = 300;
        server->enqueueReply("GET", QStringLiteral("api/get_appeals.php"), slowFailure);
        auto stale = page->load();
        // The queue holds just the failure, which is meant for the stale load; this one gets the
        // empty list that init() set as the standing reply.
        auto fresh = page->load();
        awaitVoid(std::move(fresh));
        awaitVoid(std::move(stale));
        QVERIFY(!page->action()->message());
    }

    void searchMatchesTitleOrMemberUntrimmed_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty shows all") << QString() << QList<qint64>{1, 2, 3};
        QTest::newRow("title, any case") << QStringLiteral("SUNSET") << QList<qint64>{1};
        QTest::newRow("member, any case") << QStringLiteral("bob") << QList<qint64>{2};
        // Matches "Sunset Taxi" and "雨后 起飞" through the space inside each title. The third appeal
        // has neither title nor member, so only an empty query shows it.
        QTest::newRow("spaces are not trimmed") << QStringLiteral(" ") << QList<qint64>{1, 2};
        // The member is stored as "alice" without spaces, so the query would match only if it were
        // trimmed first.
        QTest::newRow("surrounding spaces must match too") << QStringLiteral(" alice ") << QList<qint64>{};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QList<qint64>{};
    }

    void searchMatchesTitleOrMemberUntrimmed() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        auto page = loadedAppeals(threeAppeals());
        // Goes through the field itself, so the link from typed text to filter is covered as well.
        // The filtered list and the table must then agree on the number of rows.
        page->searchField()->setText(query);
        QCOMPARE(appealIDs(page->visibleItems()), expected);
        QCOMPARE(page->table()->rowCount(), expected.size());
    }

    void aHiddenSelectionStaysInTheDetail() {
        auto page = loadedAppeals(threeAppeals());
        QVERIFY(!page->approveButton()->isEnabled());
        QCOMPARE(page->detail()->currentWidget(), page->placeholder());
        // Selecting a row in the widget has to reach the page as an appeal id: row 0 becomes id 1.
        page->table()->selectRow(0);
        QCOMPARE(page->selection(), std::optional<qint64>(1));
        // Only Bob's row stays in the table, yet id 1 remains selected. selectedAppeal() therefore
        // has to search all loaded items and not just the visible ones, and the decision buttons
        // stay usable for an appeal the filter hides.
        page->setQuery(QStringLiteral("bob"));
        QCOMPARE(page->selection(), std::optional<qint64>(1));
        QCOMPARE(page->selectedAppeal()->id, 1);
        QVERIFY(page->approveButton()->isEnabled());
        QVERIFY(page->rejectButton()->isEnabled());
        QCOMPARE(page->detail()->currentWidget(), page->appealView());
        QCOMPARE(page->appealView()->findChild<QLabel*>(QStringLiteral("adminAppealTitle"))->text(),
                 QStringLiteral("Sunset Taxi"));
    }

    void thePhotoShowsOnlyForAFilePath() {
        auto page = loadedAppeals(threeAppeals());
        page->setSelection(1);
        auto* photo = page->appealView()->findChild<MacRemoteImage*>(QStringLiteral("adminAppealPhoto"));
        QVERIFY(photo);
        // The server sends a relative path, which must be resolved against the API base; init()
        // points that base at the fake server.
        QCOMPARE(photo->url(), std::optional<QUrl>(apiURL(QStringLiteral("uploads/a.jpg"))));
        QCOMPARE(photo->limit(), 2400);
        QCOMPARE(page->appealView()->findChild<QLabel*>(QStringLiteral("adminAppealReason"))->text(),
                 QStringLiteral("请复核"));
        QCOMPARE(page->appealView()->findChild<QLabel*>(QStringLiteral("adminAppealRejection"))->text(),
                 QStringLiteral("偏暗"));
        // A blank path and a missing one: no picture, the rest of the detail as usual.
        for (qint64 id : {2, 3}) {
            page->setSelection(id);
            QVERIFY(page->appealView());
            QVERIFY(!page->appealView()->findChild<MacRemoteImage*>());
            // Neither row carries a reason, but the label is expected all the same.
            QVERIFY(page->appealView()->findChild<QLabel*>(QStringLiteral("adminAppealReason")));
        }
        // Member texts are never read as markup.
        auto marked = loadedAppeals({appealRowJSON(9, "<b>bold</b>", "m", R"(,"reason":"<i>x</i>")")});
        marked->setSelection(9);
        // The format is checked and not the text, because text() returns the same string either
        // way. A QLabel left on its default format would detect the tags and render them.
        QCOMPARE(marked->appealView()->findChild<QLabel*>(QStringLiteral("adminAppealReason"))->textFormat(),
                 Qt::PlainText);
    }

    void decisionsSendTheirReasonAndRemoveTheRow_data() {
        QTest::addColumn<bool>("reject");
        QTest::addColumn<QString>("typed");
        // A reason is present on purpose, to prove that approving leaves it out of the request.
        QTest::newRow("approve sends no reason") << false << QStringLiteral("left from before");
        // The spaces and the line break at the ends must arrive unchanged. Trimming serves only to
        // decide whether a reason is blank.
        QTest::newRow("reject sends the reason as typed") << true << QStringLiteral("  主体过小 \n");
    }

    void decisionsSendTheirReasonAndRemoveTheRow() {
        QFETCH(bool, reject);
        QFETCH(QString, typed);
        auto page = loadedAppeals(threeAppeals());
        page->setSelection(1);
        page->setReason(typed);
        if (reject) {
            // Only opens the sheet. The decision is sent by confirmReject(), which is awaited so
            // that the reply has been handled before the checks below.
            page->rejectButton()->click();
            QVERIFY(page->rejectSheet()->isVisible());
            QCOMPARE(page->rejectSheet()->editor()->toPlainText(), typed);
            QVERIFY(page->rejectSheet()->submitButton()->isEnabled());
            auto confirming = page->confirmReject();
            awaitVoid(std::move(confirming));
            QVERIFY(!page->rejectSheet()->isVisible());
        } else {
            page->approveButton()->click();
            // Holds only if click() marks the action as busy before it returns. Otherwise the wait
            // would end at once and the body would be read before a request exists.
            QTRY_VERIFY(!page->action()->busy());
        }
        const QJsonObject body = appealDecisionBody(*server);
        QCOMPARE(body.value(QStringLiteral("id")).toInteger(), 1);
        QCOMPARE(body.value(QStringLiteral("action")).toString(),
                 reject ? QStringLiteral("reject") : QStringLiteral("approve"));
        // Tests for the key itself, since value() on a missing key would also read as an empty
        // string. An approval must not carry the key at all.
        QCOMPARE(body.contains(QStringLiteral("reason")), reject);
        if (reject)
            QCOMPARE(body.value(QStringLiteral("reason")).toString(), typed);
        // The decided row is taken out of the list on the page. The request count at the end
        // confirms this: the only GET is the one made by loadedAppeals().
        QCOMPARE(appealIDs(page->items()), (QList<qint64>{2, 3}));
        // Success clears the reason for both decisions, so text meant for one appeal is not
        // offered for the next.
        QCOMPARE(page->reason(), QString());
        QCOMPARE(page->detail()->currentWidget(), page->placeholder());
        QVERIFY(!page->pending());
        QVERIFY(!page->action()->message());
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_appeals.php")).size(), 1); // no reload
    }

    // Each row is a failing reply for either the list or a decision. An empty expected message
    // means that some text must appear but its wording is not checked.
    void failuresShowTheirTexts_data() {
        QTest::addColumn<bool>("decision");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("list refused") << false << QByteArray(R"({"success":false,"message":"维护中"})") << 200
                                      << QStringLiteral("维护中");
        // Without a message from the server the page uses its own text, and that text differs
        // between a failed load and a failed decision.
        QTest::newRow("list refused, no message")
            << false << QByteArray(R"({"success":false})") << 200 << QStringLiteral("加载失败");
        QTest::newRow("list, server error") << false << QByteArray(R"({"message":"内部错误"})") << 500
                                            << QString(); // the request routine's own text
        QTest::newRow("decision refused")
            << true << QByteArray(R"({"success":false,"message":"该申诉已处理"})") << 200
            << QStringLiteral("该申诉已处理");
        QTest::newRow("decision refused, no message")
            << true << QByteArray(R"({"success":false})") << 200 << QStringLiteral("操作失败");
    }

    void failuresShowTheirTexts() {
        QFETCH(bool, decision);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto page = loadedAppeals(threeAppeals());
        page->setSelection(1);
        if (decision) {
            server->setReply("POST", QStringLiteral("api/handle_appeal.php"),
                             ScriptedReply::json(body, status));
            page->setReason(QStringLiteral("看不清"));
            // Opening the sheet sets the pending appeal that confirmReject() then acts on.
            page->openRejectSheet();
            auto confirming = page->confirmReject();
            awaitVoid(std::move(confirming));
            // The sheet closes on failure too; the error appears on the page's own action state.
            QVERIFY(!page->rejectSheet()->isVisible());
            QCOMPARE(page->reason(), QStringLiteral("看不清")); // kept for another attempt
        } else {
            server->setReply("GET", QStringLiteral("api/get_appeals.php"), ScriptedReply::json(body, status));
            auto loading = page->load();
            awaitVoid(std::move(loading));
        }
        QVERIFY(page->action()->message());
        if (!message.isEmpty())
            QCOMPARE(*page->action()->message(), message);
        // A failure changes no data: a refused load keeps the old rows, a refused decision keeps
        // its row, and the selection stays on the same appeal.
        QCOMPARE(appealIDs(page->items()), (QList<qint64>{1, 2, 3}));
        QCOMPARE(page->selection(), std::optional<qint64>(1));
    }

    // The reason belongs to the page and not to one appeal. Text typed for appeal 1 survives
    // Escape, shows up again when the sheet is opened for appeal 2, and survives the cancel button
    // as well. Only the pending appeal is cleared each time.
    void theReasonOutlivesACancelledSheet() {
        auto page = loadedAppeals(threeAppeals());
        page->setSelection(1);
        page->openRejectSheet();
        QCOMPARE(page->pending()->id, 1);
        QVERIFY(!page->rejectSheet()->submitButton()->isEnabled());
        page->rejectSheet()->editor()->setPlainText(QStringLiteral(" \n "));
        QVERIFY(!page->rejectSheet()->submitButton()->isEnabled()); // blank once trimmed
        page->rejectSheet()->editor()->setPlainText(QStringLiteral("对焦不准"));
        QVERIFY(page->rejectSheet()->submitButton()->isEnabled());
        QTest::keyClick(page->rejectSheet(), Qt::Key_Escape);
        QVERIFY(!page->rejectSheet()->isVisible());
        QVERIFY(!page->pending());
        // Closing the sheet must not send a decision.
        QVERIFY(server->requestsTo(QStringLiteral("api/handle_appeal.php")).isEmpty());

        page->setSelection(2);
        page->openRejectSheet();
        QCOMPARE(page->pending()->id, 2);
        QCOMPARE(page->rejectSheet()->editor()->toPlainText(), QStringLiteral("对焦不准"));
        QVERIFY(page->rejectSheet()->editor()->placeholderText() == QStringLiteral("拒绝原因"));
        page->rejectSheet()->cancelButton()->click();
        QVERIFY(!page->pending());
        QCOMPARE(page->reason(), QStringLiteral("对焦不准"));
    }

    // Runs as one long session, where each step builds on the selection and request counts left by
    // the one before. Keep the order when adding steps.
    void theKeysPressTheButtonsUnderTheirRules() {
        auto page = loadedAppeals(threeAppeals());
        page->resize(1300, 800);
        page->show();
        page->activateWindow();
        // Qt delivers window shortcuts only to the active window, so no key may be sent before
        // this holds.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // The first request was made by loadedAppeals(), the second by showing the page.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/get_appeals.php")).size(), 2); // shown: loads
        QTRY_VERIFY(page->table()->rowCount() == 3);

        // Nothing selected: Alt+A and Alt+R do nothing.
        QTest::keyClick(page->table(), Qt::Key_A, Qt::AltModifier);
        QTest::keyClick(page->table(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(!page->pending());
        QVERIFY(server->requestsTo(QStringLiteral("api/handle_appeal.php")).isEmpty());

        // Focusing the table selects nothing; the arrow keys walk it.
        page->table()->setFocus();
        QVERIFY(!page->selection());
        page->setSelection(1);
        QTest::keyClick(page->table(), Qt::Key_Down);
        QCOMPARE(page->selection(), std::optional<qint64>(2));
        // From id 2, Down goes to 3 and Up returns to 2. Ending on 2 matters, because Alt+R below
        // rejects whatever is selected.
        QTest::keyClick(page->table(), Qt::Key_Down);
        QTest::keyClick(page->table(), Qt::Key_Up);
        QCOMPARE(page->selection(), std::optional<qint64>(2));

        QTest::keyClick(page->table(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(page->searchField()->hasFocus());
        QTest::keyClicks(page->searchField(), QStringLiteral("bob"));
        QCOMPARE(page->visibleItems().size(), 1);
        // Escape empties the query, which brings back the rows that "bob" had hidden.
        QTest::keyClick(page->searchField(), Qt::Key_Escape);
        QCOMPARE(page->query(), QString());

        QTest::keyClick(page->table(), Qt::Key_F5);
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/get_appeals.php")).size(), 3);

        // Alt+R opens the sheet; Ctrl+Return there rejects once a reason is written.
        QTest::keyClick(page->table(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(page->rejectSheet() && page->rejectSheet()->isVisible());
        // The sheet is a window of its own, so it needs to be active before its Ctrl+Return can
        // work.
        QApplication::setActiveWindow(page->rejectSheet());
        QVERIFY(QTest::qWaitForWindowActive(page->rejectSheet()));
        page->rejectSheet()->editor()->setFocus();
        // The reason is still empty here, so the shortcut must do nothing, just as the disabled
        // submit button would.
        QTest::keyClick(page->rejectSheet()->editor(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(server->requestsTo(QStringLiteral("api/handle_appeal.php")).isEmpty());
        page->rejectSheet()->editor()->insertPlainText(QStringLiteral("糊"));
        QApplication::setActiveWindow(page->rejectSheet());
        page->rejectSheet()->editor()->setFocus();
        QTest::keyClick(page->rejectSheet()->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/handle_appeal.php")).size(), 1);
        QTRY_VERIFY(!page->rejectSheet()->isVisible());
        QCOMPARE(appealDecisionBody(*server).value(QStringLiteral("reason")).toString(),
                 QStringLiteral("糊"));

        // Focus has to return to the page before its shortcuts work again. Appeal 2 has left the
        // list with the rejection, so appeal 1 is selected for the approval.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        page->setSelection(1);
        QTest::keyClick(page->table(), Qt::Key_A, Qt::AltModifier);
        // The second decision in the log; the rejection was the first.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/handle_appeal.php")).size(), 2);
        QCOMPARE(appealDecisionBody(*server).value(QStringLiteral("action")).toString(),
                 QStringLiteral("approve"));
        QVERIFY(page->approveButton()->toolTip().contains(QStringLiteral("Alt+A")));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp, so its
// generated code has to be compiled together with it.
SKYVANE_TEST_MAIN(TestAdminAppeals)
#include "tst_adminappeals.moc"
