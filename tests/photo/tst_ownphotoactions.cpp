/*
 * Drives the panel for a member's own photo against a fake server: which buttons it offers for a
 * given status, and what pressing them does. A photo is built in memory and put in a shown panel,
 * its buttons are clicked, and the outcome is read from the requests the server recorded, the
 * panel's action state and the count of reload callbacks. One server serves the whole run. init()
 * puts back the session, the count and the success replies, so a test scripts just the reply it
 * wants different.
 */
#include "support/TestMain.h"

#include "app/AppTestSession.h"
#include "photo/MacOwnPhotoActions.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacActionState.h"

#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrlQuery>

#include "PhotoTestSupport.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A status left out stays nullopt, which is not the same as an empty string; the data rows use
// both. The id 31 is what later checks look for in photo_id and in the name of the opened window.
MyPhotoItem ownTestPhoto(std::optional<QString> status, std::optional<QString> appealStatus = {},
                         std::optional<QString> reuploadStatus = {}) {
    MyPhotoItem photo;
    photo.id = 31;
    photo.title = QStringLiteral("mine");
    photo.status = std::move(status);
    photo.appealStatus = std::move(appealStatus);
    photo.reuploadStatus = std::move(reuploadStatus);
    return photo;
}

} // namespace

class TestOwnPhotoActions : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Raised by the callback that each panel gets. A test reads 1 as "the action succeeded and the
    // list was asked for again" and 0 as "nothing was reloaded".
    int reloads = 0;

    // The callback must return a task, and the co_return is what makes the lambda a coroutine. It
    // captures this, so the panel must not outlive the test object.
    std::unique_ptr<MacOwnPhotoActions> shownPanel(MyPhotoItem photo) {
        auto panel = std::make_unique<MacOwnPhotoActions>(std::move(photo), [this]() -> QCoro::Task<void> {
            ++reloads;
            co_return;
        });
        panel->resize(500, 300);
        // isVisible() on a child is true only while its ancestors are shown, so the button checks
        // need a panel on screen.
        panel->show();
        return panel;
    }

    // A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test goes on with its next line.
    void confirmDeletion(MacOwnPhotoActions& panel) {
        QDialog* box = panel.openDeleteConfirmation();
        QVERIFY(box);
        auto* remove = box->findChild<QPushButton*>(QStringLiteral("ownPhotoDeleteConfirm"));
        QVERIFY(remove);
        remove->click();
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Qt Test runs this before each data row too, so one row's requests and reloads are not
    // counted in the next.
    void init() {
        signOut();
        signIn(member(5, QStringLiteral("user")));
        reloads = 0;
        server->clearRequests();
        for (const QString& path :
             {QStringLiteral("api/appeal.php"), QStringLiteral("api/delete_own_photo.php"),
              QStringLiteral("api/delete_pending_photo.php")})
            server->setReply("POST", path, ScriptedReply::json(R"({"success":true})"));
    }

    // For a rejected photo, appealing is offered while the appeal status is absent or empty.
    // Re-uploading is withheld once its status is pending, rejected or approved, but a value such
    // as "none" leaves it on offer. Deletion depends on the photo's status, which also picks the
    // endpoint.
    void buttonsAndEndpoints_data() {
        QTest::addColumn<MyPhotoItem>("photo");
        QTest::addColumn<bool>("appeal");
        QTest::addColumn<bool>("reupload");
        QTest::addColumn<QString>("deleteEndpoint"); // empty: no deletion offered
        const auto rejected = [](std::optional<QString> appeal, std::optional<QString> reupload) {
            return ownTestPhoto(QStringLiteral("rejected"), std::move(appeal), std::move(reupload));
        };
        QTest::newRow("rejected") << rejected({}, {}) << true << true << QString();
        // QString() gives an optional that holds an empty string, a case apart from the nullopt
        // that {} gives in the row above.
        QTest::newRow("rejected, empty appeal status")
            << rejected(QString(), {}) << true << true << QString();
        QTest::newRow("rejected, appealed")
            << rejected(QStringLiteral("pending"), {}) << false << true << QString();
        QTest::newRow("rejected, re-upload pending")
            << rejected({}, QStringLiteral("pending")) << true << false << QString();
        QTest::newRow("rejected, re-upload rejected")
            << rejected({}, QStringLiteral("rejected")) << true << false << QString();
        QTest::newRow("rejected, re-upload approved")
            << rejected({}, QStringLiteral("approved")) << true << false << QString();
        QTest::newRow("rejected, other re-upload state")
            << rejected({}, QStringLiteral("none")) << true << true << QString();
        QTest::newRow("pending") << ownTestPhoto(QStringLiteral("pending")) << false << false
                                 << QStringLiteral("api/delete_pending_photo.php");
        QTest::newRow("approved") << ownTestPhoto(QStringLiteral("approved")) << false << false
                                  << QStringLiteral("api/delete_own_photo.php");
        QTest::newRow("featured") << ownTestPhoto(QStringLiteral("featured")) << false << false
                                  << QStringLiteral("api/delete_own_photo.php");
        QTest::newRow("no status") << ownTestPhoto(std::nullopt) << false << false << QString();
    }
    void buttonsAndEndpoints() {
        QFETCH(MyPhotoItem, photo);
        QFETCH(bool, appeal);
        QFETCH(bool, reupload);
        QFETCH(QString, deleteEndpoint);
        auto panel = shownPanel(photo);
        QCOMPARE(panel->appealButton()->isVisible(), appeal);
        QCOMPARE(panel->reuploadButton()->isVisible(), reupload);
        QCOMPARE(panel->deleteButton()->isVisible(), !deleteEndpoint.isEmpty());
        // The hidden button is not enough: the call behind it must also refuse to open a dialog.
        if (deleteEndpoint.isEmpty()) {
            QVERIFY(!panel->openDeleteConfirmation());
            return;
        }
        confirmDeletion(*panel);
        // The reload follows the server's reply, so once the count is 1 the request has been
        // recorded and the lines below can read it without waiting. A size of 1 also rules out a
        // stray request to another endpoint.
        QTRY_COMPARE(reloads, 1);
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().first().path, deleteEndpoint);
        QCOMPARE(photoFormField(server->requests().first().body, QStringLiteral("photo_id")),
                 QStringLiteral("31"));
    }

    // Three texts are set but two rows are expected, since the empty appealReason gives none. The
    // markup in the first one must come through as literal characters.
    void rowsShowWhatTheServerSent() {
        MyPhotoItem photo = ownTestPhoto(QStringLiteral("rejected"), QStringLiteral("rejected"));
        photo.secondRejectReason = QStringLiteral("<b>模糊</b>");
        photo.appealReason = QString();
        photo.appealReviewComment = QStringLiteral("维持原判");
        auto panel = shownPanel(photo);
        QCOMPARE(panel->rows(), (QList<QPair<QString, QString>>{
                                    {QStringLiteral("二次审核结果"), QStringLiteral("<b>模糊</b>")},
                                    {QStringLiteral("申诉结果"), QStringLiteral("维持原判")}}));
    }

    void appealSendsTheReasonAsTypedThenReloads() {
        auto panel = shownPanel(ownTestPhoto(QStringLiteral("rejected")));
        panel->appealButton()->click();
        QDialog* sheet = panel->appealSheet();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->width(), 500);
        // Whitespace alone keeps the button disabled, yet the text that is sent is not trimmed:
        // the two spaces on each side of the next text must reach the server.
        panel->reasonEditor()->setPlainText(QStringLiteral(" \n "));
        QVERIFY(!panel->submitAppealButton()->isEnabled());
        panel->reasonEditor()->setPlainText(QStringLiteral("  请复核  "));
        QVERIFY(panel->submitAppealButton()->isEnabled());
        panel->submitAppealButton()->click();
        QTRY_COMPARE(reloads, 1);
        const RecordedRequest sent = server->requestsTo(QStringLiteral("api/appeal.php")).first();
        QCOMPARE(sent.rawQuery, QByteArray("action=submit"));
        QCOMPARE(photoFormField(sent.body, QStringLiteral("reason")), QStringLiteral("  请复核  "));
        QCOMPARE(photoFormField(sent.body, QStringLiteral("photo_id")), QStringLiteral("31"));
        // Read without polling, so the panel must have closed the sheet, emptied the editor and
        // left the busy state by the time the reload is seen.
        QVERIFY(!sheet->isVisible());
        QVERIFY(panel->reasonEditor()->toPlainText().isEmpty());
        QVERIFY(!panel->action()->busy());
    }

    // A refusal without a message falls back to a general text, one with a message shows it as
    // sent, and so does a reply with HTTP status 503.
    void aRefusedAppealKeepsTheSheetAndItsText_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no message") << ScriptedReply::json(R"({"success":false})")
                                    << QStringLiteral("操作失败");
        QTest::newRow("server message")
            << ScriptedReply::json(R"({"success":false,"message":"已申诉过"})") << QStringLiteral("已申诉过");
        QTest::newRow("request error") << ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503)
                                       << QStringLiteral("维护中");
    }
    void aRefusedAppealKeepsTheSheetAndItsText() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        server->setReply("POST", QStringLiteral("api/appeal.php"), reply);
        auto panel = shownPanel(ownTestPhoto(QStringLiteral("rejected")));
        panel->openAppealSheet();
        panel->reasonEditor()->setPlainText(QStringLiteral("请复核"));
        panel->submitAppealButton()->click();
        // The message is the sign that the refusal has been handled. Before that, an open sheet
        // and a reload count of 0 would prove nothing.
        QTRY_VERIFY(panel->action()->message().has_value());
        QCOMPARE(*panel->action()->message(), message);
        QVERIFY(panel->appealSheet()->isVisible());
        QCOMPARE(panel->reasonEditor()->toPlainText(), QStringLiteral("请复核"));
        QCOMPARE(reloads, 0);
    }

    void twoQuickPressesSendOneRequest() {
        ScriptedReply slow = ScriptedReply::json(R"({"success":true})");
        // Keeps the first submission under way while the second is tried.
        slow.delayMs = 300;
        server->setReply("POST", QStringLiteral("api/appeal.php"), slow);
        auto panel = shownPanel(ownTestPhoto(QStringLiteral("rejected")));
        panel->openAppealSheet();
        panel->reasonEditor()->setPlainText(QStringLiteral("请复核"));
        panel->submitAppealButton()->click();
        QVERIFY(!panel->submitAppealButton()->isEnabled());
        // Calls the coroutine directly, past the disabled button, so that the panel's own guard is
        // put to the test. A QCoro task starts running when it is called, so it need not be
        // awaited.
        auto again = panel->submitAppeal();
        Q_UNUSED(again);
        QVERIFY(!panel->appealButton()->isEnabled());
        QTRY_COMPARE(reloads, 1);
        // Leaves time for a second request to turn up before the requests are counted.
        QTest::qWait(100);
        QCOMPARE(server->requestsTo(QStringLiteral("api/appeal.php")).size(), 1);
    }

    void cancellingWhileSubmittingLetsTheSubmissionFinish() {
        ScriptedReply slow = ScriptedReply::json(R"({"success":true})");
        slow.delayMs = 300;
        server->setReply("POST", QStringLiteral("api/appeal.php"), slow);
        auto panel = shownPanel(ownTestPhoto(QStringLiteral("rejected")));
        panel->openAppealSheet();
        panel->reasonEditor()->setPlainText(QStringLiteral("请复核"));
        panel->submitAppealButton()->click();
        // Closing the sheet does not call the request back: the reload still comes and the editor
        // is still emptied, just as if the sheet had stayed open.
        panel->appealSheet()->reject();
        QVERIFY(!panel->appealSheet()->isVisible());
        QTRY_COMPARE(reloads, 1);
        QVERIFY(panel->reasonEditor()->toPlainText().isEmpty());
    }

    void aFailedDeletionDoesNotReload() {
        server->setReply("POST", QStringLiteral("api/delete_own_photo.php"),
                         ScriptedReply::json(R"({"success":false})"));
        auto panel = shownPanel(ownTestPhoto(QStringLiteral("approved")));
        confirmDeletion(*panel);
        // As with the appeal, the message marks the end of the attempt, after which the count must
        // still be 0.
        QTRY_VERIFY(panel->action()->message().has_value());
        QCOMPARE(*panel->action()->message(), QStringLiteral("操作失败"));
        QCOMPARE(reloads, 0);
    }

    void reuploadOpensItsWindow() {
        WindowHookRecorder windows;
        auto panel = shownPanel(ownTestPhoto(QStringLiteral("rejected")));
        panel->reuploadButton()->click();
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("reupload:31")});
        // Opening the window sends nothing by itself.
        QVERIFY(server->requests().isEmpty());
    }
};

SKYVANE_TEST_MAIN(TestOwnPhotoActions)
#include "tst_ownphotoactions.moc"
