/*
 * Runs the photo detail window against a fake server and checks what it shows, sends and closes.
 * loadedDetail() hands out a window whose first load has ended, well or badly; a test then
 * triggers actions or calls the window's coroutines and polls until the reply has come through the
 * event loop. init() signs out and restores the GET replies, so a test that needs a member or
 * another record sets them before it opens the window. The tests that change the member meanwhile
 * rely on delayed replies to fix the order of events.
 */
#include "support/TestMain.h"

#include "app/AppTestSession.h"
#include "browse/RecentlyViewedPhotos.h"
#include "net/Preferences.h"
#include "photo/MacPhotoComments.h"
#include "photo/MacPhotoDetail.h"
#include "photo/MacPhotoInspector.h"
#include "photo/MacRelatedPhotos.h"
#include "photo/MacStaffDeletePhoto.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacPhotoCanvas.h"
#include "ui/SVSiriPhotoContext.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QToolBar>
#include <QUrlQuery>

#include "PhotoTestSupport.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The extra text lands inside the photo object behind the fixed fields, so it must begin with a
// comma. It may repeat a key: with ,"status":"pending" the object holds status twice, and the
// tests count on the later value. The title carries markup so that a place which renders it as
// rich text gives itself away. user_id 5 makes member 5 the owner.
QByteArray detailJSON(qint64 id, const QByteArray& extra = {}) {
    return R"({"success":true,"photo":{"id":)" + QByteArray::number(id) +
           R"(,"title":"<b>B-1234</b> <img src=file:///etc/passwd>","user_id":5,"username":"kai","status":"approved","likes_count":3,"views_count":9)" +
           extra + "}}";
}

} // namespace

class TestPhotoDetail : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Waits for the load to end, not for a photo to be there, so the failure tests can use it as
    // well.
    std::unique_ptr<MacPhotoDetail> loadedDetail(qint64 id = 7) {
        auto detail = std::make_unique<MacPhotoDetail>(id);
        detail->resize(1000, 700);
        detail->show();
        // QTRY_VERIFY leaves the enclosing function with a bare return, which would not compile in
        // one that returns a pointer, so a void lambda takes it. After a timeout the failure is
        // recorded and the window is returned all the same.
        [&] { QTRY_VERIFY(!detail->loading()); }();
        return detail;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // No reply to a POST is set here, so a test that sends something scripts its own first.
    void init() {
        signOut();
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(detailJSON(7)));
        // The first comment holds a nested reply and the second has no username. The tests expect
        // two comments, so the reply is not counted, and a default name for the second author.
        server->setReply(
            "GET", QStringLiteral("api/comments.php"),
            ScriptedReply::json(R"({"success":true,"data":[{"id":1,"username":"ann","content":"<i>nice</i>",
                             "replies":[{"id":2,"content":"hidden"}]},{"id":3,"content":"no name"}]})"));
        server->setReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                         ScriptedReply::json(R"({"success":true,"enabled":true})"));
    }

    void loadShowsTheRecord() {
        auto detail = loadedDetail();
        QVERIFY(detail->photo());
        QCOMPARE(detail->windowTitleText(), QStringLiteral("<b>B-1234</b> <img src=file:///etc/passwd>"));
        QCOMPARE(detail->comments().size(), 2);
        QCOMPARE(detail->commentsSection()->rowCount(), 2);
        const auto authors =
            detail->commentsSection()->findChildren<QLabel*>(QStringLiteral("commentAuthor"));
        QCOMPARE(authors.size(), 2);
        QCOMPARE(authors.last()->text(), QStringLiteral("用户"));
        const auto title = detail->inspector()->findChild<QLabel*>(QStringLiteral("inspectorTitle"));
        // Plain format keeps the label from rendering the title's markup. A tooltip has no such
        // setting, as Qt guesses from the text whether it is rich, so the tooltip's own text must
        // not hold the raw tag.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(!title->toolTip().contains(QStringLiteral("<img")));
        QCOMPARE(SVSiriPhotoContext::photo(detail.get())->id, 7);
        const QUrlQuery query(QString::fromLatin1(
            server->requestsTo(QStringLiteral("api/get_photo_detail.php")).last().rawQuery));
        QCOMPARE(query.queryItemValue(QStringLiteral("id")), QStringLiteral("7"));
    }

    void loadFailures_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        // A valid record, but for photo 8 while the window asked for 7. The window must compare
        // the ids instead of showing whatever arrives.
        QTest::newRow("other id") << ScriptedReply::json(detailJSON(8)) << QStringLiteral("无法加载");
        QTest::newRow("no record") << ScriptedReply::json(R"({"success":true})")
                                   << QStringLiteral("无法加载");
        // Unlike a refused action, a refused load does not show the server's own words but the
        // general text.
        QTest::newRow("refused") << ScriptedReply::json(R"({"success":false,"message":"不给看"})")
                                 << QStringLiteral("无法加载");
        QTest::newRow("request error")
            << ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503) << QString();
    }
    void loadFailures() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"), reply);
        auto detail = loadedDetail();
        QVERIFY(!detail->photo());
        QVERIFY(detail->errorView()->isVisible());
        QVERIFY(detail->message());
        // An empty column stands for the request error, whose wording is not fixed here: it must
        // be some text other than the general one.
        if (message.isEmpty())
            QVERIFY(*detail->message() != QStringLiteral("无法加载") && !detail->message()->isEmpty());
        else
            QCOMPARE(*detail->message(), message);
        QCOMPARE(detail->errorView()->message(), *detail->message());
        // Without a record there is no photo to hand to the Siri context, and the title falls back
        // to a general word.
        QVERIFY(!SVSiriPhotoContext::photo(detail.get()));
        QCOMPARE(detail->windowTitleText(), QStringLiteral("照片"));
    }

    void like_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<QString>("message");
        // The count of 99 is there to be ignored: the test expects likesCount to stay at the 3
        // that the load brought.
        QTest::newRow("server says liked")
            << QByteArray(R"({"success":true,"liked":true,"likes_count":99})") << true << QString();
        // When the reply does not tell the new state, the window flips its own, here from not
        // liked to liked.
        QTest::newRow("no liked: inverted") << QByteArray(R"({"success":true})") << true << QString();
        QTest::newRow("refused") << QByteArray(R"({"success":false})") << false << QStringLiteral("请求失败");
    }
    void like() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, liked);
        QFETCH(QString, message);
        signIn(member(5, QStringLiteral("user")));
        server->setReply("POST", QStringLiteral("api/photo_like.php"), ScriptedReply::json(reply));
        auto detail = loadedDetail();
        QVERIFY(!detail->liked());
        QVERIFY(detail->likeAction()->isEnabled());
        detail->likeAction()->trigger();
        // Checked before the event loop runs again, so the window must turn busy and disable the
        // action before it first waits for the network. Otherwise a second quick press could send
        // another request.
        QVERIFY(detail->busy());
        QVERIFY(!detail->likeAction()->isEnabled());
        QTRY_VERIFY(!detail->busy());
        QCOMPARE(detail->liked(), liked);
        QCOMPARE(detail->photo()->likesCount, std::optional<qint64>(3));
        QCOMPARE(detail->message().value_or(QString()), message);
        const auto requests = server->requestsTo(QStringLiteral("api/photo_like.php"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(photoFormField(requests.first().body, QStringLiteral("photo_id")), QStringLiteral("7"));
    }

    // What needs a member is disabled but stays in view, whereas the two deletions are hidden
    // altogether.
    void signedOutCannotLikeOrReport() {
        auto detail = loadedDetail();
        QVERIFY(!detail->likeAction()->isEnabled());
        QVERIFY(!detail->reportAction()->isEnabled());
        QVERIFY(!detail->ownerDeleteAction()->isVisible());
        QVERIFY(!detail->staffDeleteAction()->isVisible());
        QVERIFY(!detail->commentsSection()->sendButton()->isEnabled());
    }

    void reportIsSentAsTyped() {
        signIn(member(6, QStringLiteral("user")));
        server->setReply("POST", QStringLiteral("api/feedback.php"),
                         ScriptedReply::json(R"({"success":true})"));
        auto detail = loadedDetail();
        detail->openReportSheet();
        QVERIFY(detail->reportSheet()->isVisible());
        // Whitespace alone cannot be sent, but the spaces and the line break around the real text
        // below must arrive untouched.
        detail->reportEditor()->setPlainText(QStringLiteral("  \n "));
        QVERIFY(!detail->reportSubmitButton()->isEnabled());
        detail->reportEditor()->setPlainText(QStringLiteral(" 盗图 \n"));
        QVERIFY(detail->reportSubmitButton()->isEnabled());
        detail->reportSubmitButton()->click();
        QTRY_VERIFY(!detail->reportSheet()->isVisible());
        QTRY_COMPARE(detail->message().value_or(QString()), QStringLiteral("已提交"));
        const auto body = server->requestsTo(QStringLiteral("api/feedback.php")).first().body;
        QCOMPARE(photoFormField(body, QStringLiteral("content")), QStringLiteral(" 盗图 \n"));
        QCOMPARE(photoFormField(body, QStringLiteral("feedback_type")), QStringLiteral("photo_report"));
        QCOMPARE(photoFormField(body, QStringLiteral("action")), QStringLiteral("submit"));
        // Unlike the appeal editor, this one keeps its text after a success. The second half
        // relies on that: it submits again without typing.
        QCOMPARE(detail->reportEditor()->toPlainText(), QStringLiteral(" 盗图 \n"));

        // A refusal keeps the sheet open.
        server->setReply("POST", QStringLiteral("api/feedback.php"),
                         ScriptedReply::json(R"({"success":false,"message":"太频繁"})"));
        detail->alertState()->setMessage(std::nullopt);
        detail->openReportSheet();
        detail->reportSubmitButton()->click();
        QTRY_COMPARE(detail->message().value_or(QString()), QStringLiteral("太频繁"));
        QVERIFY(detail->reportSheet()->isVisible());
    }

    void ownerDeletionClosesTheWindow_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted") << QByteArray(R"({"success":true})") << true << QString();
        QTest::newRow("refused silently")
            << QByteArray(R"({"success":false})") << false << QStringLiteral("请求失败");
    }
    void ownerDeletionClosesTheWindow() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closes);
        QFETCH(QString, message);
        // Closing goes through the window hook, so the test reads the dismissal as "photo:7" from
        // the recorder and does not look at the window itself.
        WindowHookRecorder hooks;
        signIn(member(5, QStringLiteral("user")));
        server->setReply("POST", QStringLiteral("api/delete_own_photo.php"), ScriptedReply::json(reply));
        auto detail = loadedDetail();
        QVERIFY(detail->canDeleteOwnPhoto());
        QVERIFY(detail->ownerDeleteAction()->isVisible());
        QVERIFY(!detail->staffDeleteAction()->isVisible());
        auto* box = qobject_cast<QMessageBox*>(detail->openOwnerDeleteConfirmation());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("确定删除这张照片？"));
        box->findChild<QPushButton*>(QStringLiteral("photoOwnerDeleteConfirm"))->click();
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/delete_own_photo.php")).size(), 1);
        // Waits for either outcome with one condition: a dismissal or a message makes the sum 1.
        // Waiting for just one of them would time out in the other row, and both together would
        // add up to 2.
        QTRY_COMPARE(hooks.dismissed().size() + (detail->message() ? 1 : 0), 1);
        QCOMPARE(hooks.dismissed(), closes ? QStringList{QStringLiteral("photo:7")} : QStringList{});
        QCOMPARE(detail->message().value_or(QString()), message);
    }

    // The owner's entry needs an own photo that is approved or featured. The staff entry shows for
    // a reviewer on a pending photo, and where the owner's entry applies it gives way, so no row
    // expects both.
    void ownerEntryNeedsApprovedOwnPhoto_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("staff");
        QTest::newRow("pending own") << QByteArray(R"(,"status":"pending")") << "user" << false << false;
        QTest::newRow("featured own") << QByteArray(R"(,"status":"featured")") << "user" << true << false;
        QTest::newRow("pending own, reviewer")
            << QByteArray(R"(,"status":"pending")") << "reviewer" << false << true;
        // No extra text leaves the status at the "approved" that detailJSON() writes.
        QTest::newRow("approved own, reviewer") << QByteArray() << "reviewer" << true << false;
    }
    void ownerEntryNeedsApprovedOwnPhoto() {
        QFETCH(QByteArray, extra);
        QFETCH(QString, role);
        QFETCH(bool, owner);
        QFETCH(bool, staff);
        signIn(member(5, role));
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(detailJSON(7, extra)));
        auto detail = loadedDetail();
        QCOMPARE(detail->canDeleteOwnPhoto(), owner);
        QCOMPARE(detail->ownerDeleteAction()->isVisible(), owner);
        QCOMPARE(detail->staffDeleteAction()->isVisible(), staff);
    }

    void commentPostedOnceAndListFetchedAgain() {
        signIn(member(6, QStringLiteral("user")));
        auto detail = loadedDetail();
        ScriptedReply slowPost = ScriptedReply::json(R"({"success":true})");
        // Keeps the comment under way while the second key press and the click below try to send
        // it again.
        slowPost.delayMs = 200;
        server->setReply("POST", QStringLiteral("api/comments.php"), slowPost);
        // Scripted after the load has fetched its two comments, so a list of one further down
        // proves that it was fetched anew.
        server->setReply(
            "GET", QStringLiteral("api/comments.php"),
            ScriptedReply::json(R"({"success":true,"data":[{"id":9,"username":"bo","content":"new"}]})"));
        detail->commentsSection()->field()->setText(QStringLiteral(" 好图 "));
        QTest::keyClick(detail->commentsSection()->field(), Qt::Key_Return); // Return does not send
        // Gives a wrongly sent comment time to reach the server before the count.
        QTest::qWait(50);
        QCOMPARE(server->requestsTo(QStringLiteral("api/comments.php")).size(), 1); // the load's list
        // Ctrl+Return sends, as in every other compose field.
        QTest::keyClick(detail->commentsSection()->field(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!detail->commentsSection()->sendButton()->isEnabled());
        QTest::keyClick(detail->commentsSection()->field(), Qt::Key_Return, Qt::ControlModifier);
        detail->commentsSection()->sendButton()->click();
        QTRY_COMPARE(detail->comments().size(), 1);
        QCOMPARE(detail->comments().first().id, 9);
        QCOMPARE(detail->commentsSection()->text(), QString());
        QList<RecordedRequest> posts;
        // Fetching and posting share one path, so the posts are picked out by their method before
        // they are counted.
        for (const auto& request : server->requestsTo(QStringLiteral("api/comments.php")))
            if (request.method == "POST")
                posts.append(request);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(photoFormField(posts.first().body, QStringLiteral("content")), QStringLiteral(" 好图 "));
        // A comment on the photo itself must leave the field out, not send it empty.
        QVERIFY(!QUrlQuery(QString::fromUtf8(posts.first().body)).hasQueryItem(QStringLiteral("parent_id")));
    }

    // A member change restarts the load; the earlier member's slow reply is dropped.
    void memberChangeRestartsTheLoad() {
        signIn(member(5, QStringLiteral("user")));
        // Just this first reply says is_liked, so liked() tells later which of the two replies the
        // window has applied.
        ScriptedReply slow = ScriptedReply::json(detailJSON(7, R"(,"is_liked":true)"));
        slow.delayMs = 400;
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"), slow);
        MacPhotoDetail detail(7);
        detail.show();
        QVERIFY(detail.loading());
        // The first load must have reached the server before the reply is changed; otherwise it
        // too could be given the quick one, and nothing would arrive late.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("api/get_photo_detail.php")));
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(detailJSON(7)));
        signIn(member(6, QStringLiteral("user")));
        QTRY_VERIFY(!detail.loading());
        QVERIFY(detail.photo());
        // The slow reply is due 400 ms after its request, so after these 600 ms it has had its
        // chance to do harm.
        QTest::qWait(600);
        QVERIFY(!detail.liked());
        // One request for each member: the change starts exactly one new load.
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photo_detail.php")).size(), 2);
    }

    // "重试" is a run of the keyed load too: the earlier member's late reply does not replace what
    // the next member's load shows. (Waiting longer only makes the check stricter.)
    void retryIsDroppedOnMemberChange() {
        signIn(member(80, QStringLiteral("user")));
        // The first load has to fail so that the error view offers its retry button.
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(R"({"success":false})", 503));
        auto detail = loadedDetail();
        QVERIFY(detail->errorView()->isVisible());
        ScriptedReply late = ScriptedReply::json(detailJSON(7, R"(,"is_liked":true)"));
        late.delayMs = 600;
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"), late);
        detail->errorView()->retryButton()->click();
        // The first request was the failed load and the second is the retry. Waiting for it makes
        // sure that the late reply belongs to member 80 before the quick one is scripted for
        // member 81.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/get_photo_detail.php")).size(), 2);
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(detailJSON(7)));
        signIn(member(81, QStringLiteral("user")));
        QTRY_VERIFY(!detail->loading() && detail->photo());
        // Comes to 600 + 400 = 1000 ms, well past the moment when the late reply arrives.
        QTest::qWait(late.delayMs + 400);
        QVERIFY(!detail->liked());
        QVERIFY(!detail->loading());
        QCOMPARE(detail->likeAction()->text(), QStringLiteral("点赞"));
    }

    // An action's reply counts only while the member who started it is still signed in: by then
    // the window shows the next member's load, which the reply must not touch.
    void actionRepliesAfterMemberChangeChangeNothing_data() {
        // Accepted and refused replies are both listed because each would leave its own trace: a
        // flipped like button, a message, a new list of comments or a closed window.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("like") << "like"
                              << "api/photo_like.php" << QByteArray(R"({"success":true,"liked":true})");
        QTest::newRow("like, no state") << "like"
                                        << "api/photo_like.php" << QByteArray(R"({"success":true})");
        QTest::newRow("like refused") << "like"
                                      << "api/photo_like.php" << QByteArray(R"({"success":false})");
        QTest::newRow("report") << "report"
                                << "api/feedback.php" << QByteArray(R"({"success":true})");
        QTest::newRow("report refused")
            << "report"
            << "api/feedback.php" << QByteArray(R"({"success":false,"message":"太频繁"})");
        QTest::newRow("comment") << "comment"
                                 << "api/comments.php" << QByteArray(R"({"success":true})");
        QTest::newRow("comment refused")
            << "comment"
            << "api/comments.php" << QByteArray(R"({"success":false,"message":"禁言"})");
        QTest::newRow("deletion") << "delete"
                                  << "api/delete_own_photo.php" << QByteArray(R"({"success":true})");
        QTest::newRow("deletion refused") << "delete"
                                          << "api/delete_own_photo.php" << QByteArray(R"({"success":false})");
    }
    void actionRepliesAfterMemberChangeChangeNothing() {
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        WindowHookRecorder hooks;
        signIn(member(68, QStringLiteral("user")));
        auto detail = loadedDetail();
        ScriptedReply held = ScriptedReply::json(reply);
        // Must outlast the next member's load, so that the reply comes in when the window already
        // shows that member's record.
        held.delayMs = 1500;
        server->setReply("POST", path, held);

        // The lambda is a plain function that passes on a task already started. If it were a
        // coroutine itself, it would go on using its captures after the temporary lambda had gone.
        // Calling the coroutines directly lets one test start the four actions without their
        // sheets and dialogs.
        QCoro::Task<void> running = [&] {
            if (action == u"like")
                return detail->toggleLike();
            if (action == u"report") {
                detail->reportEditor()->setPlainText(QStringLiteral("盗图"));
                return detail->submitReport();
            }
            if (action == u"comment") {
                detail->commentsSection()->field()->setText(QStringLiteral("好图"));
                return detail->sendComment();
            }
            return detail->deletePhoto();
        }();
        // The request must be out under member 68 before the member changes, or the action would
        // not have been started by the earlier member.
        QTRY_VERIFY(!server->requestsTo(path).isEmpty());
        signIn(member(69, QStringLiteral("user")));
        QTRY_VERIFY(!detail->loading() && detail->photo());
        // What a fetch after a sent comment would show.
        server->setReply("GET", QStringLiteral("api/comments.php"),
                         ScriptedReply::json(R"({"success":true,"data":[{"id":9,"content":"new"}]})"));
        // Runs the event loop until the held reply has been dealt with. Before that, the unchanged
        // values below would prove nothing.
        QVERIFY(!awaitVoid(std::move(running)));

        QVERIFY(!detail->liked());
        QCOMPARE(detail->likeAction()->text(), QStringLiteral("点赞"));
        QVERIFY(detail->likeAction()->isEnabled());
        QCOMPARE(detail->message(), std::optional<QString>());
        // The two comments come from member 69's load. The list scripted above holds one, so a
        // fetch after the comment would show up as a size of 1.
        QCOMPARE(detail->comments().size(), 2);
        QCOMPARE(hooks.dismissed(), QStringList());
    }

    // The staff deletion done for a reviewer who has left meanwhile closes nothing of the next
    // member's.
    void staffDeletionAfterMemberChangeClosesNothing() {
        WindowHookRecorder hooks;
        signIn(member(72, QStringLiteral("reviewer")));
        auto detail = loadedDetail();
        ScriptedReply held = ScriptedReply::json(R"({"success":true})");
        // Long enough for the member to change while the deletion is still waiting for its reply.
        held.delayMs = 1500;
        server->setReply("POST", QStringLiteral("api/delete_photo.php"), held);
        auto* sheet = qobject_cast<MacStaffDeletePhoto*>(detail->openStaffDeleteSheet());
        QVERIFY(sheet);
        sheet->reasonField()->setPlainText(QStringLiteral("重复上传"));
        sheet->confirmButton()->click();
        QTRY_VERIFY(!server->requestsTo(QStringLiteral("api/delete_photo.php")).isEmpty());
        // The next member is a reviewer as well, so the rights stay the same and what differs is
        // who is signed in.
        signIn(member(73, QStringLiteral("reviewer")));
        // The end of the busy state ends the wait, after which a dismissal would be on record.
        QTRY_VERIFY(!sheet->action()->busy());
        QCOMPARE(hooks.dismissed(), QStringList());
    }

    void recentlyViewedOnlyUnderItsConditions_data() {
        QTest::addColumn<QByteArray>("preference");
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("on") << QByteArray(R"({"success":true,"enabled":true})") << detailJSON(7) << true;
        QTest::newRow("preference off")
            << QByteArray(R"({"success":true,"enabled":false})") << detailJSON(7) << false;
        // A record for photo 8 makes the load of photo 7 fail, as in loadFailures(), so there is
        // nothing to record even with the preference on.
        QTest::newRow("failed load") << QByteArray(R"({"success":true,"enabled":true})") << detailJSON(8)
                                     << false;
    }
    void recentlyViewedOnlyUnderItsConditions() {
        QFETCH(QByteArray, preference);
        QFETCH(QByteArray, detail);
        QFETCH(bool, recorded);
        signIn(member(11, QStringLiteral("user")));
        // Stored preferences outlast a single row, so an entry left by the "on" row would make the
        // two rows that expect nothing fail.
        Preferences::shared().remove(recentlyViewedPhotosKey(11));
        server->setReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                         ScriptedReply::json(preference));
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"), ScriptedReply::json(detail));
        auto view = loadedDetail();
        // That nothing gets recorded can be shown only by waiting a while, so the three rows share
        // a fixed pause instead of polling.
        QTest::qWait(200);
        const QVariant stored = Preferences::shared().value(recentlyViewedPhotosKey(11));
        // A missing value and an empty list both count as nothing recorded.
        QCOMPARE(stored.isValid() && !stored.toList().isEmpty(), recorded);
    }

    void zoomAndFit() {
        auto detail = loadedDetail();
        // Zoom moves in steps of 0.25, and a value in between goes to the nearest step: 2.3 / 0.25
        // = 9.2, so 9 steps, which is 2.25.
        detail->setZoom(2.3);
        QCOMPARE(detail->zoom(), 2.25);
        // Four steps would give 2.25 + 1.0 = 3.25, but the zoom stops at 3.0.
        detail->stepZoom(4);
        QCOMPARE(detail->zoom(), 3.0);
        // Switching the mode also puts the zoom back to 1, and the button then names the way back.
        detail->fitAction()->trigger();
        QVERIFY(detail->actualPixels());
        QCOMPARE(detail->zoom(), 1.0);
        QCOMPARE(detail->fitAction()->text(), QStringLiteral("适合窗口"));
        // Three steps down would give 1.0 - 0.75 = 0.25, but the zoom does not go below 0.5.
        detail->stepZoom(-3);
        QCOMPARE(detail->zoom(), 0.5);
        detail->fitAction()->trigger();
        QCOMPARE(detail->zoom(), 1.0);
        QCOMPARE(detail->fitAction()->text(), QStringLiteral("100%"));
    }

    // "实际大小" (Ctrl+0) shows the original at one image pixel per device pixel; the fit button
    // (Ctrl+1) does what its label says: "100%" in fit mode, "适合窗口" at actual pixels, where it
    // fits the whole photo. Each command starts from a zoomed-in view and ends at zoom 1.
    void viewCommandsDoWhatTheySay_data() {
        // The actual-size command ends at actual pixels from either start, while the fit command
        // ends in the mode it did not start from.
        QTest::addColumn<bool>("fromActualPixels");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QKeySequence>("key"); // empty: the View menu's item
        QTest::addColumn<bool>("actualPixels");
        const QKeySequence menu;
        const QKeySequence ctrl0(Qt::CTRL | Qt::Key_0);
        const QKeySequence ctrl1(Qt::CTRL | Qt::Key_1);
        const QString actualSize = QStringLiteral("photoActualSize");
        const QString fit = QStringLiteral("photoFit");
        QTest::newRow("实际大小, fitted") << false << actualSize << menu << true;
        QTest::newRow("Ctrl+0, fitted") << false << actualSize << ctrl0 << true;
        QTest::newRow("Ctrl+0, actual pixels") << true << actualSize << ctrl0 << true;
        QTest::newRow("100%, fitted") << false << fit << menu << true;
        QTest::newRow("Ctrl+1, fitted") << false << fit << ctrl1 << true;
        QTest::newRow("适合窗口, actual pixels") << true << fit << menu << false;
        QTest::newRow("Ctrl+1, actual pixels") << true << fit << ctrl1 << false;
    }
    void viewCommandsDoWhatTheySay() {
        QFETCH(bool, fromActualPixels);
        QFETCH(QString, command);
        QFETCH(QKeySequence, key);
        QFETCH(bool, actualPixels);
        // With two device pixels to a logical one, the original of 1600 pixels must take 800
        // logical pixels, so mixing up the two units would show.
        MacPhotoCanvas::setBackingScaleOverride(2.0);
        // The override is static and would reach into later tests. The guard takes it back even
        // when a failed check returns early.
        const auto unset = qScopeGuard([] { MacPhotoCanvas::setBackingScaleOverride(std::nullopt); });
        // The preview is 400 pixels wide and the original 1600, so the width of the canvas's
        // source tells which of the two files is on show.
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(detailJSON(
                             7, R"(,"large_url":"img/preview.png","file_path":"img/original.png")")));
        server->setReply("GET", QStringLiteral("img/preview.png"),
                         ScriptedReply::bytes(photoTestPNG(QSize(400, 300)), "image/png"));
        server->setReply("GET", QStringLiteral("img/original.png"),
                         ScriptedReply::bytes(photoTestPNG(QSize(1600, 1200)), "image/png"));
        auto detail = loadedDetail();
        detail->activateWindow();
        // Qt delivers shortcuts to the active window, so the rows that press Ctrl+0 or Ctrl+1
        // depend on this.
        QVERIFY(QTest::qWaitForWindowActive(detail.get()));
        MacPhotoCanvas* canvas = detail->canvas();
        // Mode and image are asked together because the mode changes at once, while the image that
        // goes with it may still be loading. Hence the polling around it.
        const auto showing = [canvas](bool actual) {
            return canvas->state() == MacPhotoCanvas::State::Ready && canvas->actualPixels() == actual &&
                   canvas->source().width() == (actual ? 1600 : 400);
        };
        if (fromActualPixels)
            detail->fitAction()->trigger();
        QTRY_VERIFY(showing(fromActualPixels));
        // Two steps of 0.25 bring the zoom from 1 to 1.5, so a command that forgets to reset it is
        // caught below.
        detail->stepZoom(2);
        QCOMPARE(canvas->zoom(), 1.5);

        QAction* action = nullptr;
        // The action is found by its object name; if none matches, it stays null and the next
        // check fails.
        for (QAction* each : detail->viewActions())
            action = each->objectName() == command ? each : action;
        QVERIFY(action);
        // An empty sequence triggers the action as its menu item would. Otherwise the keys go to
        // the window, which also tests that the shortcut is bound.
        if (key.isEmpty())
            action->trigger();
        else
            QTest::keyClick(detail.get(), key[0].key(), key[0].keyboardModifiers());

        QCOMPARE(detail->zoom(), 1.0);
        QCOMPARE(detail->actualPixels(), actualPixels);
        QTRY_VERIFY(showing(actualPixels));
        const QSizeF shown = canvas->displayedSize();
        if (actualPixels) {
            QCOMPARE(shown * MacPhotoCanvas::backingScale(), QSizeF(canvas->source().size()));
        } else {
            const QSizeF view(canvas->viewport()->size());
            // A fitted photo lies within the view on both sides and fills at least one of them.
            // The 0.01 leaves room for rounding.
            QVERIFY(shown.width() <= view.width() + 0.01 && shown.height() <= view.height() + 0.01);
            QVERIFY(qFuzzyCompare(shown.width(), view.width()) ||
                    qFuzzyCompare(shown.height(), view.height()));
        }
        // The fit button names what it will do next; the canvas tells what it shows.
        QCOMPARE(detail->fitAction()->text(),
                 actualPixels ? QStringLiteral("适合窗口") : QStringLiteral("100%"));
        QCOMPARE(canvas->accessibleValue(),
                 actualPixels ? QStringLiteral("100%") : QStringLiteral("适合窗口"));
    }

    // Tab goes round every control of the window that can act, and every stop on the way is on
    // screen and shows that it holds the focus: the toolbar's buttons, the canvas, the comments,
    // the related photos, the inspector, and the back button of a page pushed over them.
    void tabReachesEveryControlAndShowsIt_data() {
        // The rows differ in which controls can act: signed out the like button is disabled, and a
        // pushed page takes the place of the window's own controls.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("pagePushed");
        QTest::newRow("signed out") << false << false;
        QTest::newRow("signed in, comment typed, related photos") << true << false;
        QTest::newRow("a page pushed") << true << true;
    }
    void tabReachesEveryControlAndShowsIt() {
        QFETCH(bool, signedIn);
        QFETCH(bool, pagePushed);
        // The application's style is Fusion with its own focus frame.
        QApplication::setStyle(QStringLiteral("Fusion"));
        if (signedIn)
            signIn(member(6, QStringLiteral("user")));
        server->setReply(
            "GET", QStringLiteral("api/photo_related.php"),
            ScriptedReply::json(
                R"({"success":true,"source_photo_id":7,"recommended":[{"id":20,"title":"a"}]})"));
        auto detail = loadedDetail();
        detail->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(detail.get()));
        // The related photos come with a request of their own. Without this wait their tile could
        // be missing when the controls are collected.
        QTRY_VERIFY(!detail->relatedPhotos()->tiles().isEmpty());
        QWidget* like = detail->toolBar()->widgetForAction(detail->likeAction());
        QWidget* download = detail->toolBar()->widgetForAction(detail->downloadAction());
        QVERIFY(like->isVisible() && download->isVisible());
        QCOMPARE(like->isEnabled(), signedIn);
        // Puts something to send in the field, so the comment section is walked in that state.
        if (signedIn)
            detail->findChild<QLineEdit*>(QStringLiteral("commentField"))->setText(QStringLiteral("nice"));
        if (pagePushed) {
            auto* page = new QWidget();
            auto* field = new QLineEdit(page);
            field->setObjectName(QStringLiteral("pushedField"));
            detail->navigation()->push(page, QStringLiteral("摄影师"));
            // The page must be on screen before the collection below, which goes by what is
            // visible at that moment.
            QTRY_VERIFY(field->isVisible());
        }
        // Used in failure messages to tell which widget broke the walk: its class, object name
        // and, for a button, its text.
        const auto name = [](const QWidget* widget) {
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            return QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() +
                   u' ' + (button ? button->text() : QString());
        };
        // Collected by type and state instead of from a fixed list, so a new button, slider or
        // line edit is covered without a change here.
        QList<QWidget*> controls;
        for (QWidget* widget : detail->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled() &&
                (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QSlider*>(widget) ||
                 qobject_cast<QLineEdit*>(widget)))
                controls.append(widget);
        }
        QVERIFY(!controls.isEmpty());
        // Tests the collection itself: had it missed the toolbar's buttons, the walk would pass
        // without having looked for them.
        QCOMPARE(controls.contains(like), signedIn && !pagePushed);
        QCOMPARE(controls.contains(download), !pagePushed);

        // The walk starts without the keyboard's mark, so the start is judged when Tab comes back.
        controls.first()->setFocus(Qt::OtherFocusReason);
        QVERIFY(controls.first()->hasFocus());
        // Two lists in step: each stop has at the same index a picture taken while it held the
        // focus. The first entry is the widget after the starting one, so the start is met later,
        // by Tab like the others.
        QList<QWidget*> stops;
        QList<QImage> focusedLooks;
        // The limit keeps the walk from running on when the focus does not come back to the first
        // stop.
        for (int press = 0; press < 80; ++press) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* to = QApplication::focusWidget();
            QVERIFY(to && to != from);
            // The widget just left is drawn again without the focus and compared with its earlier
            // picture. If the two are equal, nothing on screen told the user where the focus was.
            if (!stops.isEmpty() && stops.last() == from)
                QVERIFY2(from->grab().toImage() != focusedLooks.last(),
                         qPrintable(name(from) + QStringLiteral(" shows no focus")));
            // Back at the first stop, the round is closed. The test stands after the comparison
            // above so that the last stop is judged as well.
            if (!stops.isEmpty() && to == stops.first())
                break;
            // Coming back to a stop other than the first means that Tab is caught in a part of the
            // window.
            QVERIFY2(!stops.contains(to), qPrintable(name(to)));
            // The widget's corner is mapped to the window's coordinates, because a widget scrolled
            // out of sight can still count as visible.
            QVERIFY2(to->isVisible() &&
                         QRect(to->mapTo(detail.get(), QPoint(0, 0)), to->size()).intersects(detail->rect()),
                     qPrintable(name(to) + QStringLiteral(" is off screen")));
            QVERIFY2(to->focusPolicy() & Qt::TabFocus, qPrintable(name(to)));
            stops.append(to);
            focusedLooks.append(to->grab().toImage());
        }
        // Tells a closed round from a walk that merely used up its 80 presses.
        QVERIFY(stops.size() > 1 && QApplication::focusWidget() == stops.first());
        // Checked in one direction: the walk may also stop at widgets that were not collected,
        // such as the canvas, but must not leave out a collected one.
        for (QWidget* control : std::as_const(controls))
            QVERIFY2(stops.contains(control),
                     qPrintable(name(control) + QStringLiteral(" is never reached")));
    }

    void inspectorSortsExifAndLinksTheProfile() {
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(detailJSON(
                             7, R"(,"exif":{"快门":"1/1000","光圈":"f/8","ISO":"100","白平衡":"自动"})")));
        auto detail = loadedDetail();
        // The expected order follows the code points: Latin letters come first, then 光 (U+5149), 快
        // (U+5FEB) and 白 (U+767D).
        QCOMPARE(MacPhotoInspector::exifKeysInOrder(*detail->photo()->exif),
                 (QStringList{QStringLiteral("ISO"), QStringLiteral("光圈"), QStringLiteral("快门"),
                              QStringLiteral("白平衡")}));
        auto* link =
            detail->inspector()->findChild<QAbstractButton*>(QStringLiteral("inspectorPhotographer"));
        QVERIFY(link);
        link->click();
        // The depth counts the photo's own page, so one pushed page makes 2 and going back leaves
        // 1.
        QCOMPARE(detail->navigation()->depth(), 2);
        QVERIFY(detail->navigation()->backButton());
        QVERIFY(detail->navigation()->back());
        QCOMPARE(detail->navigation()->depth(), 1);
    }
};

SKYVANE_TEST_MAIN(TestPhotoDetail)
#include "tst_photodetail.moc"
