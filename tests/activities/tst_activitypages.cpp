/*
 * Drives the activity creation form, the page with the user's four activity lists and the
 * searchable activities page against a FakeServer, checking both the requests that arrive and the
 * state the widgets keep. One server serves the whole run; before each test its log and handler
 * are cleared, a member is signed in and default replies are set, so a test scripts only what
 * differs. Asynchronous work is awaited with awaitVoid or polled with the QTRY macros, while the
 * airport search is timed by a ManualClock. Expected texts are the Chinese ones shown when no
 * language preference is stored.
 */
#include "support/TestMain.h"

#include "activities/MacActivitiesView.h"
#include "activities/MacActivityDetail.h"
#include "activities/MacCreateActivity.h"
#include "activities/MacMyActivities.h"
#include "app/AppTestSession.h"
#include "net/Clock.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The rows differ in what they lack: the second has no title and a start time that is not a date,
// the third has no start time. Only the first mentions 虹桥, so a search for that word leaves one
// row.
const QByteArray kPagesListReply =
    R"({"success":true,"data":[{"id":1,"title":"虹桥拍机","location":"虹桥","start_time":"2027-01-09 07:00:00"},
        {"id":2,"location":"Pudong","start_time":"待定"},{"id":3,"title":"Night","location":"线上"}]})";

// Decodes percent escapes fully, so values compare as they were typed. QUrlQuery does not turn a
// plus sign into a space, so a space matches only if it was sent as %20. A missing parameter gives
// an empty string.
QString pagesQueryValue(const RecordedRequest& request, const char* name) {
    return QUrlQuery(QString::fromLatin1(request.rawQuery))
        .queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Matches a substring of the raw, still encoded query, so plain ASCII such as an action name is
// enough to find a request.
QList<RecordedRequest> pagesRequestsWith(const FakeServer* server, const QByteArray& query) {
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : server->requests()) {
        if (request.rawQuery.contains(query))
            found.append(request);
    }
    return found;
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around every test function and every
// data row. State carried from one test to the next is therefore limited to the server object and
// whatever init() does not reset.
class TestActivityPages : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Set only by the airport search test, which moves the time forward by hand through this
    // pointer.
    std::shared_ptr<ManualClock> clock;

    // Fills the text fields and leaves times, switches, cover and airport as the form set them.
    // The capacity is deliberately not a number, so the tests can see that it is sent as typed.
    void fillOnSiteForm(MacCreateActivity& form) {
        form.titleField()->setText(QStringLiteral("周末拍机"));
        form.textField()->setPlainText(QStringLiteral("带梯子"));
        form.locationField()->setText(QStringLiteral("虹桥 T2"));
        form.capacityField()->setText(QStringLiteral("abc"));
    }

    // Answers the four my-activities lists; `failing` names one that fails.
    void answerMyLists(const QByteArray& failing = {}, const QByteArray& failure = {}) {
        // The handler runs long after this function has returned, so it captures both byte arrays
        // by value.
        server->setHandler(
            [failing, failure](const RecordedRequest& request) -> std::optional<ScriptedReply> {
                // Returning nullopt passes the request on to the replies set with setReply. The
                // decision tests need this, because their POST goes to the same path as the lists.
                if (request.path != u"api/activity.php" || request.method != "GET")
                    return std::nullopt;
                const QString action = pagesQueryValue(request, "action");
                // The failing list is picked out before the normal answers. Without a scripted
                // body it gets a 500; with one, that body is sent as an ordinary JSON reply, so a
                // refusal can be told apart from a server error.
                if (!failing.isEmpty() && action == QString::fromLatin1(failing))
                    return failure.isEmpty() ? ScriptedReply::json(R"({"success":false})", 500)
                                             : ScriptedReply::json(failure);
                if (action == u"my_created")
                    return ScriptedReply::json(R"({"success":true,"data":[{"id":1,"title":"我的聚会"}]})");
                // This row has no title, which makes the page fall back to one built from the id.
                if (action == u"my_joined")
                    return ScriptedReply::json(R"({"success":true,"data":[{"id":2}]})");
                // The capital letter in the second status is intended: status texts are matched by
                // exact case.
                if (action == u"my_applications")
                    return ScriptedReply::json(
                        R"({"success":true,"data":[{"id":7,"title":"A","request_status":"approved"},
                        {"id":8,"title":"B","request_status":"Rejected"}]})");
                // The decision tests answer this request by its id, 41.
                if (action == u"join_requests")
                    return ScriptedReply::json(
                        R"({"success":true,"data":[{"id":41,"applicant_name":"kai","title":"我的聚会"}]})");
                return std::nullopt;
            });
    }

private Q_SLOTS:
    // The server is a child of the test object, so it lives through all tests and is deleted with
    // the object.
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Removing the language preference comes first, since the tests compare Chinese texts. An
    // empty handler drops the one left by the previous test, which would otherwise go on answering
    // requests.
    void init() {
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        signIn(member(4, QStringLiteral("user")));
        server->clearRequests();
        server->setHandler({});
        // The creation form reads this reply to learn whether the user may create a photography
        // group. The activities list is fetched from the same path, so tests of that page replace
        // it with list data.
        server->setReply("GET", QStringLiteral("api/activities.php"),
                         ScriptedReply::json(R"({"success":true,"can_create_photography_group":true})"));
        server->setReply("POST", QStringLiteral("api/activities.php"),
                         ScriptedReply::json(R"({"success":true})"));
    }

    // Qt Test runs this after a failed test too, so the manual clock cannot stay installed and
    // stall the timers of later tests.
    void cleanup() { Clock::setShared(nullptr); }

    // Without a cover the form is sent URL-encoded, with the action in the URL and the fields in
    // the body. A success asks once for the form to be dismissed.
    void creationWithoutCoverIsAFormPost() {
        MacCreateActivity form;
        fillOnSiteForm(form);
        QVERIFY(form.canSubmit());
        QSignalSpy dismissed(&form, &MacCreateActivity::dismissRequested);
        QVERIFY(!awaitVoid(form.submit()));
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/activities.php"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("POST"));
        QCOMPARE(sent.first().rawQuery, QByteArray("action=create"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QUrlQuery body(QString::fromUtf8(sent.first().body));
        // The text goes to the server unchanged; the form neither rejects nor converts a capacity
        // that is not a number.
        QCOMPARE(body.queryItemValue(QStringLiteral("capacity")), QStringLiteral("abc"));
        QCOMPARE(body.queryItemValue(QStringLiteral("location"), QUrl::FullyDecoded),
                 QStringLiteral("虹桥 T2"));
        // With no airport picked the key is left out altogether, not sent empty.
        QVERIFY(!body.hasQueryItem(QStringLiteral("latitude")));
        QCOMPARE(dismissed.size(), 1);
    }

    // A cover switches the request to multipart. The form is submitted twice because one request
    // could not show that every body gets a boundary of its own.
    void creationWithCoverIsMultipart() {
        MacCreateActivity form;
        fillOnSiteForm(form);
        // Six bytes: FF, D8 and the four letters. The hex escape ends at J, which is not a hex
        // digit. FF D8 is not valid UTF-8, so the body check below also shows that the image is
        // sent as raw bytes.
        form.setCover(QByteArray("\xff\xd8JPEG", 6));
        QCOMPARE(form.coverButton()->text(), QStringLiteral("更换封面"));
        QVERIFY(!awaitVoid(form.submit()));
        QVERIFY(!awaitVoid(form.submit()));
        const QList<RecordedRequest> sent = server->requestsTo(QStringLiteral("api/activities.php"));
        QCOMPARE(sent.size(), 2);
        // The 36 characters after the prefix have the length of a UUID without braces: 32 hex
        // digits and 4 hyphens. The capture keeps the boundary for the comparison and for the
        // closing line of the body.
        const QRegularExpression type(
            QStringLiteral("^multipart/form-data; boundary=(Skyvane-[0-9A-F-]{36})$"));
        const auto first = type.match(QString::fromLatin1(sent.at(0).header("Content-Type")));
        const auto second = type.match(QString::fromLatin1(sent.at(1).header("Content-Type")));
        QVERIFY(first.hasMatch());
        QVERIFY(second.hasMatch());
        QVERIFY(first.captured(1) != second.captured(1));
        QCOMPARE(sent.at(0).rawQuery, QByteArray("action=create"));
        const QByteArray body = sent.at(0).body;
        QStringList names;
        // The attribute filename="cover.jpg" also contains name="..., but the dot is outside the
        // character class, so the cover is counted once and not twice.
        const QRegularExpression name(QStringLiteral("name=\"([a-z_]+)\""));
        for (auto it = name.globalMatch(QString::fromUtf8(body)); it.hasNext();)
            names.append(it.next().captured(1));
        // Fixes the order of the parts: the text fields sorted by name, then the file.
        QCOMPARE(names, QStringList({"capacity", "description", "end_time", "is_online",
                                     "is_photography_group", "location", "start_time", "title", "cover"}));
        // Checks the end of the body in one piece: the cover's headers, a blank line, the raw
        // bytes, then the boundary with two trailing hyphens that closes a multipart body. A part
        // after the cover would break the match.
        QVERIFY(body.contains(
            "name=\"cover\"; filename=\"cover.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n\xff\xd8JPEG\r\n--" +
            first.captured(1).toLatin1() + "--\r\n"));
    }

    // A refusal without a message gets the form's own text, and a body that is not JSON gets the
    // text about a broken page even with status 200. In the last row the server's message is shown
    // although the status is 500.
    void failedCreationKeepsEveryInput_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused without a word")
            << QByteArray(R"({"success":false})") << 200 << QStringLiteral("提交失败");
        QTest::newRow("refused") << QByteArray(R"({"success":false,"message":"人数太多"})") << 200
                                 << QStringLiteral("人数太多");
        QTest::newRow("malformed") << QByteArray("<html>") << 200
                                   << QStringLiteral("服务器返回异常页面，请稍后重试");
        QTest::newRow("server error")
            << QByteArray(R"({"success":false,"message":"坏了"})") << 500 << QStringLiteral("坏了");
    }
    // After a failure the user must be able to correct the form and send it again, so the draft is
    // compared field by field with a copy taken before submitting.
    void failedCreationKeepsEveryInput() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        server->setReply("POST", QStringLiteral("api/activities.php"), ScriptedReply::json(reply, status));
        MacCreateActivity form;
        fillOnSiteForm(form);
        form.onlineSwitch()->setChecked(false);
        const ActivityDraft before = form.draft();
        QSignalSpy dismissed(&form, &MacCreateActivity::dismissRequested);
        // The awaited result is empty here just as after a success. The failure is visible only in
        // the action state and in the missing dismissal.
        QVERIFY(!awaitVoid(form.submit()));
        QCOMPARE(form.actionState()->message(), std::optional<QString>(message));
        QCOMPARE(dismissed.size(), 0);
        const ActivityDraft after = form.draft();
        QCOMPARE(after.title, before.title);
        QCOMPARE(after.text, before.text);
        QCOMPARE(after.location, before.location);
        QCOMPARE(after.capacity, before.capacity);
        QCOMPARE(after.start, before.start);
        QVERIFY(!form.actionState()->busy());
    }

    // Destroys the form while its request is still open. Nothing is compared after the reset: the
    // test passes if the late reply is handled without touching the deleted form.
    void closingTheFormDuringTheRequestIsSafe() {
        ScriptedReply slow = ScriptedReply::json(R"({"success":true})");
        slow.delayMs = 300;
        server->setReply("POST", QStringLiteral("api/activities.php"), slow);
        auto form = std::make_unique<MacCreateActivity>();
        fillOnSiteForm(*form);
        auto submitting = form->submit();
        // Waits until the request has reached the server, so the form is destroyed between request
        // and reply and not before anything was sent.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/activities.php")).size(), 1);
        form.reset();
        // Longer than the 300 ms delay of the reply, so its arrival falls within this wait.
        QTest::qWait(500);
        Q_UNUSED(submitting);
    }

    // A search starts once the text has rested for 300 ms, and only the reply to the latest text
    // may fill the list. The delay before a search follows the manual clock, while the delay of
    // the slow reply is real time.
    void airportSearchWaitsAndKeepsOnlyTheLatest() {
        // Installed before the form is built, so the form finds this clock whenever it asks for
        // the shared one.
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        // Each airport name is the query followed by its index, so the results show which search
        // they belong to: for a query of one space the first name is " 0". Ten results are sent,
        // two more than the form keeps.
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path != u"api/airport_database.php")
                return std::nullopt;
            const QString q = pagesQueryValue(request, "q");
            QByteArray results;
            for (int i = 0; i < 10; ++i)
                results += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i + 1) +
                           R"(,"airport_name":")" + q.toUtf8() + QByteArray::number(i) +
                           R"(","iata_code":"AB"})";
            ScriptedReply reply = ScriptedReply::json(R"({"success":true,"results":[)" + results + "]}");
            if (q == u"slow")
                reply.delayMs = 400;
            return reply;
        });
        MacCreateActivity form;
        form.airportField()->setText(QStringLiteral("s"));
        // The first text has rested for only 200 of the 300 ms when it is replaced. The wait
        // starts over, so "s" is never sent and the first request carries "slow".
        clock->advance(200);
        form.airportField()->setText(QStringLiteral("slow"));
        clock->advance(300);
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/airport_database.php")).size(), 1);
        form.airportField()->setText(QStringLiteral(" "));
        // One millisecond short of the limit. The short real wait gives a request sent too early
        // time to reach the server and be counted.
        clock->advance(299);
        QTest::qWait(20);
        QCOMPARE(server->requestsTo(QStringLiteral("api/airport_database.php")).size(), 1);
        clock->advance(1);
        // A single space is a valid query and is sent untrimmed. Of the ten results eight are
        // kept.
        QTRY_COMPARE(form.airports().size(), 8);
        QCOMPARE(form.airports().first().airportName, std::optional<QString>(QStringLiteral(" 0")));
        QTest::qWait(600); // the slow reply for the older text arrives and is dropped
        QCOMPARE(form.airports().first().airportName, std::optional<QString>(QStringLiteral(" 0")));
        const auto sent = server->requestsTo(QStringLiteral("api/airport_database.php"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(pagesQueryValue(sent.at(0), "q"), QStringLiteral("slow"));
        QCOMPARE(pagesQueryValue(sent.at(1), "q"), QStringLiteral(" "));
        QCOMPARE(form.airportButtons().size(), 8);
        QCOMPARE(form.airportButtons().first()->text(),
                 QStringLiteral("0 AB")); // the display name is trimmed

        // Picking the third result puts its trimmed name, "2", into the location, remembers the
        // airport and empties the result list. The search text stays as it was typed.
        form.airportButtons().at(2)->click();
        QCOMPARE(form.locationField()->text(), QStringLiteral("2"));
        QVERIFY(form.airport().has_value());
        QVERIFY(form.airports().isEmpty());
        QCOMPARE(form.airportField()->text(), QStringLiteral(" "));

        form.airportField()->setText(QString());
        QCOMPARE(server->requestsTo(QStringLiteral("api/airport_database.php")).size(), 2);
    }

    // The group switch stays disabled until the server has confirmed that the user may create such
    // a group. Showing the form starts that question, and the reply cannot arrive before the event
    // loop runs, so the first check sees the disabled state.
    void eligibilityEnablesTheGroupSwitch() {
        MacCreateActivity form;
        form.show();
        QVERIFY(!form.groupSwitch()->isEnabled());
        QTRY_VERIFY(form.eligible());
        QVERIFY(form.groupSwitch()->isEnabled());
        form.groupSwitch()->setChecked(true);
        // A photography group has no start picker. isVisibleTo() asks about the picker relative to
        // the form, so the result does not depend on the form really being on screen.
        QVERIFY(!form.startPicker()->isVisibleTo(&form));
    }

    // One load fills all four lists. The status texts are checked here as well: an unknown or
    // missing status counts as pending, and so does "Rejected", since only the lower-case word is
    // recognised.
    void myActivitiesLoadsAllFour() {
        answerMyLists();
        MacMyActivities page;
        QSignalSpy finished(&page, &MacMyActivities::loadFinished);
        QVERIFY(!awaitVoid(page.load()));
        QCOMPARE(page.created().size(), 1);
        QCOMPARE(page.joined().first().displayTitle(), QStringLiteral("活动 #2"));
        QCOMPARE(page.applications().size(), 2);
        QCOMPARE(page.requests().first().id, 41);
        QCOMPARE(activityApplicationStatusText(QStringLiteral("approved")), QStringLiteral("已通过"));
        QCOMPARE(activityApplicationStatusText(QStringLiteral("rejected")), QStringLiteral("已拒绝"));
        QCOMPARE(activityApplicationStatusText(QStringLiteral("Rejected")), QStringLiteral("待处理"));
        QCOMPARE(activityApplicationStatusText(std::nullopt), QStringLiteral("待处理"));
        QCOMPARE(page.findChildren<QPushButton*>(QStringLiteral("joinRequestApprove")).size(), 1);
    }

    // An empty reply means a 500, and an empty message means that the test only asks for some
    // message to be there. The first and the last list are both tried, so the result cannot depend
    // on where in the sequence the failure falls.
    void oneFailingListKeepsAllFour_data() {
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("first, server error") << QByteArray("my_created") << QByteArray() << QString();
        QTest::newRow("last, server error") << QByteArray("join_requests") << QByteArray() << QString();
        QTest::newRow("refused") << QByteArray("my_applications")
                                 << QByteArray(R"({"success":false,"message":"请先登录"})")
                                 << QStringLiteral("请先登录");
        // The refusal carries an empty array, which must not replace the rows already loaded.
        QTest::newRow("refused without a word")
            << QByteArray("my_joined") << QByteArray(R"({"success":false,"data":[]})")
            << QStringLiteral("加载失败");
    }
    // The first load fills the page and the second meets one failing list. The row counts of the
    // first load must still hold, and the failure has to be reported.
    void oneFailingListKeepsAllFour() {
        QFETCH(QByteArray, failing);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        answerMyLists();
        MacMyActivities page;
        QVERIFY(!awaitVoid(page.load()));
        answerMyLists(failing, reply);
        server->clearRequests();
        QVERIFY(!awaitVoid(page.load()));
        QCOMPARE(page.created().size(), 1);
        QCOMPARE(page.joined().size(), 1);
        QCOMPARE(page.applications().size(), 2);
        QCOMPARE(page.requests().size(), 1);
        QVERIFY(page.actionState()->message().has_value());
        if (!message.isEmpty())
            QCOMPARE(*page.actionState()->message(), message);
    }

    // With the server gone, loads that fail together (the page showing again, "刷新") raise one
    // alert, and every row stays on screen; after it is closed and the server is back, "刷新"
    // loads the lists again without a word.
    void serverDownShowsOneAlertAndKeepsTheRows() {
        answerMyLists();
        MacMyActivities page;
        page.resize(800, 600);
        page.show();
        // Showing the page starts the first load. Waiting for this row makes sure the lists are on
        // screen before the server goes away.
        QTRY_COMPARE(page.findChildren<QWidget*>(QStringLiteral("joinRequest")).size(), 1);
        server->setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        QSignalSpy failed(&page, &MacMyActivities::loadFinished);
        // Showing the page again starts one load and the refresh action another, hence the two
        // signals awaited below. The signal is also sent for loads that fail.
        page.hide();
        page.show();
        page.refreshAction()->trigger();
        QTRY_COMPARE(failed.size(), 2);
        QVERIFY(page.actionState()->message().has_value());
        QCOMPARE(visibleMessageBoxes().size(), 1);
        QCOMPARE(page.findChildren<QWidget*>(QStringLiteral("myCreatedActivity")).size(), 1);
        QCOMPARE(page.findChildren<QWidget*>(QStringLiteral("myApplication")).size(), 2);
        QCOMPARE(page.findChildren<QWidget*>(QStringLiteral("joinRequest")).size(), 1);

        // The alert has to be closed before the next part, or a later one could not be told from
        // the one left open.
        visibleMessageBoxes().constFirst()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QTRY_VERIFY(visibleMessageBoxes().isEmpty());
        answerMyLists();
        QSignalSpy finished(&page, &MacMyActivities::loadFinished);
        page.refreshAction()->trigger();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!page.actionState()->message());
        QCOMPARE(page.findChildren<QWidget*>(QStringLiteral("joinRequest")).size(), 1);
    }

    // A refusal without a message shows the page's own text and leaves the lists alone.
    void decisionsReloadOnlyAfterSuccess_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reloads");
        QTest::addColumn<QString>("message");
        QTest::newRow("approved") << QByteArray(R"({"success":true})") << true << QString();
        QTest::newRow("refused") << QByteArray(R"({"success":false})") << false << QStringLiteral("操作失败");
    }
    void decisionsReloadOnlyAfterSuccess() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, reloads);
        QFETCH(QString, message);
        answerMyLists();
        server->setReply("POST", QStringLiteral("api/activity.php"), ScriptedReply::json(reply));
        MacMyActivities page;
        QVERIFY(!awaitVoid(page.load()));
        // Forgets the requests of the first load, so that any list request counted below belongs
        // to the reload.
        server->clearRequests();
        QVERIFY(!awaitVoid(page.decide(41, QStringLiteral("reject"))));
        const QList<RecordedRequest> posts = pagesRequestsWith(server, "decide_request");
        QCOMPARE(posts.size(), 1);
        // The fields are written in order of their names, so the whole body can be compared as
        // text.
        QCOMPARE(posts.first().body, QByteArray("decision=reject&request_id=41"));
        // One of the four list requests stands for the reload.
        QCOMPARE(pagesRequestsWith(server, "my_created").size(), reloads ? 1 : 0);
        QCOMPARE(page.actionState()->message().value_or(QString()), message);
    }

    // While a decision is under way the request rows are disabled, so the same request cannot be
    // answered twice by clicking.
    void decisionDisablesRequestRows() {
        answerMyLists();
        ScriptedReply slow = ScriptedReply::json(R"({"success":true})");
        slow.delayMs = 200;
        server->setReply("POST", QStringLiteral("api/activity.php"), slow);
        MacMyActivities page;
        QVERIFY(!awaitVoid(page.load()));
        // The row is checked before the event loop runs again, so decide() has to disable it
        // before returning.
        auto deciding = page.decide(41, QStringLiteral("approve"));
        QWidget* row = page.findChild<QWidget*>(QStringLiteral("joinRequest"));
        QVERIFY(row);
        QVERIFY(!row->isEnabled());
        QVERIFY(!awaitVoid(std::move(deciding)));
        // Looks the row up again, because the reload after a success may have replaced the widget
        // the earlier pointer refers to.
        QTRY_VERIFY(page.findChild<QWidget*>(QStringLiteral("joinRequest"))->isEnabled());
    }

    // Follows one selection through a search, a reload and a context menu on another row; the
    // detail pane has to stay on activity 2 until the selection is cleared.
    void activitiesPageListsSearchesAndKeepsSelection() {
        server->setReply("GET", QStringLiteral("api/activities.php"), ScriptedReply::json(kPagesListReply));
        WindowHookRecorder windows;
        MacActivitiesView page;
        // Attached before the load, so it watches the rows being filled in, filtered and reloaded.
        // In this mode a breach of the model rules fails the test.
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!awaitVoid(page.load()));
        QCOMPARE(page.model()->rowCount(), 3);
        QCOMPARE(page.model()->index(1, 0).data().toString(), QStringLiteral("活动 #2"));
        // A start time that cannot be read as a date is shown as the server sent it; a missing one
        // gives an empty cell.
        QCOMPARE(page.model()->index(1, 2).data().toString(), QStringLiteral("待定"));
        QCOMPARE(page.model()->index(2, 2).data().toString(), QString());
        page.setSelectedID(2);
        QVERIFY(page.detail());
        page.setQuery(QStringLiteral("虹桥"));
        QCOMPARE(page.model()->rowCount(), 1);
        QVERIFY(page.detail()); // the hidden row's activity stays in the pane
        page.setQuery(QString());
        QVERIFY(!awaitVoid(page.load()));
        // The selection is kept by id and applied again after the reload: id 2 is found in row 1,
        // counting from zero.
        QCOMPARE(page.selectedID(), std::optional<qint64>(2));
        QCOMPARE(page.table()->selectionModel()->selectedRows().value(0).row(), 1);

        // The menu belongs to the row it was opened on, not to the selected one. Row 0 opens a
        // window for activity 1, while the pane keeps showing activity 2. Row -1 stands for a
        // click outside the rows and has no menu.
        QList<QAction*> menu = page.contextActions(0, &page);
        QCOMPARE(menu.size(), 1);
        menu.first()->trigger();
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("activity:1")});
        QVERIFY(page.contextActions(-1, &page).isEmpty());
        QCOMPARE(page.detail()->activityID(), 2);

        page.setSelectedID(std::nullopt);
        QVERIFY(!page.detail());
    }

    // A failed first load shows the error view in place of the splitter, and its retry button
    // loads again.
    void activitiesPageFailureAndRetry() {
        server->setReply("GET", QStringLiteral("api/activities.php"),
                         ScriptedReply::json(R"({"success":false})"));
        MacActivitiesView page;
        QVERIFY(!awaitVoid(page.load()));
        QCOMPARE(page.error(), std::optional<QString>(QStringLiteral("加载失败")));
        QVERIFY(!page.splitter()->isVisibleTo(&page));
        server->setReply("GET", QStringLiteral("api/activities.php"), ScriptedReply::json(kPagesListReply));
        page.errorView()->retryButton()->click();
        // The click has to set loading() before it returns. Otherwise this wait would end at once
        // and the checks below would still see the old state.
        QTRY_VERIFY(!page.loading());
        QVERIFY(!page.error());
        QCOMPARE(page.items().size(), 3);
    }

    // The page is built while signed out, so the action must react to the later sign-in by itself.
    // That changes only its visibility: the list is not requested again.
    void createButtonFollowsTheSession() {
        server->setReply("GET", QStringLiteral("api/activities.php"), ScriptedReply::json(kPagesListReply));
        signOut();
        MacActivitiesView page;
        QVERIFY(!page.createAction()->isVisible());
        QVERIFY(!page.presentCreate());
        server->clearRequests();
        signIn(member(4, QStringLiteral("user")));
        QVERIFY(page.createAction()->isVisible());
        QVERIFY(server->requests().isEmpty());
    }
};

// The class uses Q_OBJECT in a source file, so the moc output has to be included here, after the
// class definition.
SKYVANE_TEST_MAIN(TestActivityPages)
#include "tst_activitypages.moc"
