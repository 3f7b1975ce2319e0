/*
 * Runs the group button, its dialog and the image download against a fake server, with sign-in,
 * stored flags and language held in process-wide objects. A test scripts the server's replies
 * first, then builds a page or a dialog and waits for its state to settle before it checks flags,
 * widgets and recorded requests. The init step clears what an earlier test left in those shared
 * objects. Where a test asserts that nothing happened, it first waits a moment so that a stray
 * request or a late reply has time to show.
 */
#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "campaign/OfficialGroupImage.h"
#include "campaign/OfficialGroupQRView.h"
#include "campaign/SVOfficialGroupDialog.h"
#include "campaign/SVOfficialGroupHomeOverlay.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/TransferEndRows.h"
#include "ui/KeyedLoad.h"
#include "ui/MacGlass.h"
#include "ui/WindowPhaseWatcher.h"

#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kOverlayGroupPath = QStringLiteral("api/official_group.php");
// Spliced into replies as their "data" value. Its image path must match the path the tests script
// for the picture, and the expired row looks for the exact text "is_expired":false in it.
const QByteArray kOverlayRecord =
    R"({"image_path":"images/group-qr.png","version":4,"uploaded_at":"2026-12-10 09:30:00",)"
    R"("expires_at":"2026-12-17 09:30:00","expires_timestamp":1797000000,"is_expired":false})";

// Signs the member in straight through the shared session. The id matters to the tests because the
// hidden flag is stored under it, as in "sv.officialGroup.hidden.7".
void signInGroupMember(qint64 id) {
    User user;
    user.id = id;
    user.username = QStringLiteral("member%1").arg(id);
    user.role = QStringLiteral("user");
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("member-token-%1").arg(id);
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

// A key that was never set reads as false, which means the button is shown.
bool groupFlag(const QString& key) {
    return Preferences::shared().value(key, false).toBool();
}

// A page with a tall scrolling column, the button laid over it, in a window of its own.
struct OverlayPage {
    // Owns the page: the scroll area is a child of the window and goes with it, so the plain
    // pointers below must not outlive this struct.
    std::unique_ptr<QWidget> window{new QWidget()};
    QScrollArea* scroll = nullptr;
    SVOfficialGroupHomeOverlay* overlay = nullptr;

    // No viewer stands for a guest. Passing active as false builds a page that has not refreshed
    // yet, so a test can trigger the first activation itself.
    explicit OverlayPage(std::optional<qint64> viewer, bool active = true) {
        window->resize(700, 500);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(window.get());
        auto* column = new QLabel(QStringLiteral("page"));
        // Far taller than the 500-pixel window, so there is room to scroll.
        column->setMinimumSize(600, 3000);
        scroll->setWidget(column);
        layout->addWidget(scroll);
        overlay = new SVOfficialGroupHomeOverlay(scroll, viewer);
        // Set before the window shows, so the test and not the desktop's focus decides when the
        // page counts as active.
        overlay->phaseWatcher()->overridePhase(active ? ScenePhase::Active : ScenePhase::Inactive);
        window->show();
    }
};

} // namespace

class TestOfficialGroupOverlay : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Served as the group's picture and compared with what the dialog shows and saves.
    QByteArray qrPNG;

private Q_SLOTS:
    void initTestCase() {
        // Installed before anything signs in, so the made-up tokens stay in memory and out of the
        // system's credential store.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        qrPNG = sample::sampleQRCodePNG(QStringLiteral("https://www.skyvane.example/group/official"));
    }

    // Runs before each test function and each data row, so a row cannot see the flags, session or
    // requests of the one before.
    void init() {
        MacSession::shared().expire();
        server->clearRequests();
        server->setHandler({});
        // Lists the viewers the tests use: the guest and members 7 and 8. A test with another
        // member has to add that key here, or its flag outlives the test.
        for (const char* key :
             {"sv.officialGroup.hidden.guest", "sv.officialGroup.hidden.7", "sv.officialGroup.hidden.8"})
            Preferences::shared().remove(QString::fromLatin1(key));
        // The English rows of the save test leave "en" behind, while the expected texts elsewhere
        // are Chinese.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hans"));
        // Drops a chooser left by an earlier test; the one in the save test refers to local
        // variables that no longer exist by now.
        setOfficialGroupSaveChooser({});
    }

    // The expected x is the width less 35, as 300 - 35 = 265, but 25 and not 5 on the 40-wide
    // layer. The expected y is the height less 35, as 90 - 35 = 55, but 424 and not 565 on the
    // 600-high page. A low layer may put the centre above its top edge: 30 - 35 = -5.
    void buttonCentre_data() {
        QTest::addColumn<QSizeF>("layer");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("300 x 90") << QSizeF(300, 90) << QPointF(265, 55);
        QTest::newRow("narrow and low") << QSizeF(40, 30) << QPointF(25, -5);
        QTest::newRow("tall page") << QSizeF(1000, 600) << QPointF(965, 424);
        QTest::newRow("thirds win") << QSizeF(800, 150) << QPointF(765, 115);
    }
    void buttonCentre() {
        QFETCH(QSizeF, layer);
        QFETCH(QPointF, centre);
        QCOMPARE(SVOfficialGroupHomeOverlay::buttonCentre(layer), centre);
    }

    // The button sits over the visible area at the formula's place and stays put while the page
    // scrolls; it carries its accessible name and a circular glass.
    void buttonOverVisibleArea() {
        OverlayPage page(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        auto* button = page.overlay->button();
        QVERIFY(button->isVisible());
        const QRect viewport = page.scroll->viewport()->geometry();
        // The formula works from the viewport's own corner; adding its top left turns the point
        // into the scroll area's coordinates, in which the button's geometry is compared.
        const QPointF expected =
            SVOfficialGroupHomeOverlay::buttonCentre(QSizeF(viewport.size())) + viewport.topLeft();
        // The rectangle is converted first because the whole-number centre rounds down: one of 50
        // x 50 at the origin gives (24, 24), not (25, 25).
        QCOMPARE(QRectF(button->geometry()).center(), expected);
        page.scroll->verticalScrollBar()->setValue(800);
        QCOMPARE(QRectF(button->geometry()).center(), expected);
        page.window->resize(500, 400);
        // The new size reaches the scroll area and the button through events, so the comparison is
        // retried.
        QTRY_COMPARE(QRectF(button->geometry()).center(),
                     SVOfficialGroupHomeOverlay::buttonCentre(QSizeF(page.scroll->viewport()->size())) +
                         QPointF(page.scroll->viewport()->geometry().topLeft()));
        QCOMPARE(button->accessibleName(), QStringLiteral("Skyvane 官方交流群"));
        QCOMPARE(MacGlass::of(button)->shape().kind, GlassShape::Kind::Circle);
    }

    // Signed out, "不再显示" only sets the guest's flag: nothing goes to the server.
    void guestHideSendsNothing() {
        OverlayPage page(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        // Leaves time for a refresh, which a guest's page must not send, to reach the server.
        QTest::qWait(50);
        QVERIFY(awaitVoid(page.overlay->hide()) == nullptr);
        QVERIFY(groupFlag(QStringLiteral("sv.officialGroup.hidden.guest")));
        QVERIFY(!page.overlay->button()->isVisible());
        // The request list is asked for by path alone, so this rules out a refresh as well as a
        // hide.
        QVERIFY(server->requestsTo(kOverlayGroupPath).isEmpty());
    }

    // A member's flag follows the server at each activation, also back to shown; a reply about
    // another member changes nothing.
    void refreshFollowsServer() {
        signInGroupMember(7);
        server->setReply("GET", kOverlayGroupPath,
                         ScriptedReply::json(R"({"success":true,"viewer_id":7,"hidden":true})"));
        OverlayPage page(7, false);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        QTest::qWait(50);
        QVERIFY(server->requestsTo(kOverlayGroupPath).isEmpty()); // not active: no refresh
        page.overlay->phaseWatcher()->overridePhase(ScenePhase::Active);
        QTRY_VERIFY(!page.overlay->button()->isVisible());
        QVERIFY(groupFlag(QStringLiteral("sv.officialGroup.hidden.7")));

        server->setReply("GET", kOverlayGroupPath,
                         ScriptedReply::json(R"({"success":true,"viewer_id":8,"hidden":false})"));
        // The phase has to leave Active and come back, since it is the change to Active that asks
        // the server again.
        page.overlay->phaseWatcher()->overridePhase(ScenePhase::Inactive);
        page.overlay->phaseWatcher()->overridePhase(ScenePhase::Active);
        QTRY_COMPARE(server->requestsTo(kOverlayGroupPath).size(), 2);
        // The second request has arrived, but its reply may still be on the way; checking at once
        // could pass before the page has read it.
        QTest::qWait(100);
        QVERIFY(!page.overlay->button()->isVisible());

        // A reply for the right member without "hidden" counts as not hidden, so the button
        // returns.
        server->setReply("GET", kOverlayGroupPath, ScriptedReply::json(R"({"success":true,"viewer_id":7})"));
        page.overlay->phaseWatcher()->overridePhase(ScenePhase::Inactive);
        page.overlay->phaseWatcher()->overridePhase(ScenePhase::Active);
        QTRY_VERIFY(page.overlay->button()->isVisible());
    }

    // A hide requested while a refresh is in flight wins over the refresh's answer, whether the
    // hide succeeds (flag true) or fails (flag as before).
    void refreshDiscardedAfterHide_data() {
        // In both rows the refresh says the opposite of the flag expected at the end, so applying
        // it by mistake would show. The flag also tells whether the hide itself is expected to
        // succeed.
        QTest::addColumn<QByteArray>("refreshReply");
        QTest::addColumn<QByteArray>("hideReply");
        QTest::addColumn<bool>("flag");
        QTest::newRow("hide succeeds")
            << QByteArray(R"({"success":true,"viewer_id":7,"hidden":false})")
            << QByteArray(R"({"success":true,"viewer_id":7,"hidden":true})") << true;
        QTest::newRow("hide fails") << QByteArray(R"({"success":true,"viewer_id":7,"hidden":true})")
                                    << QByteArray(R"({"success":false,"message":"稍后再试"})") << false;
    }
    void refreshDiscardedAfterHide() {
        QFETCH(QByteArray, refreshReply);
        QFETCH(QByteArray, hideReply);
        QFETCH(bool, flag);
        signInGroupMember(7);
        ScriptedReply slow = ScriptedReply::json(refreshReply);
        // Long enough for the hide to finish while the refresh is still waiting for its answer.
        slow.delayMs = 400;
        server->setReply("GET", kOverlayGroupPath, slow);
        server->setReply("POST", kOverlayGroupPath, ScriptedReply::json(hideReply));
        OverlayPage page(7);
        // The hide must start after the refresh has been sent, or the two would not overlap.
        QVERIFY(server->waitForRequest("GET", kOverlayGroupPath));
        const std::exception_ptr hideError = awaitVoid(page.overlay->hide());
        QCOMPARE(hideError == nullptr, flag);
        // The answer is checked once the refresh has ended and a little later, when a wrongly kept
        // result would have been applied.
        QTRY_VERIFY(!page.overlay->refreshLoad()->running());
        QTest::qWait(100);
        QCOMPARE(groupFlag(QStringLiteral("sv.officialGroup.hidden.7")), flag);
        QCOMPARE(page.overlay->button()->isVisible(), !flag);
    }

    // The dialog's body: the code with "保存二维码", or why there is none, or the error with "重试".
    void dialogBody_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("code") << (R"({"success":true,"data":)" + kOverlayRecord + "}")
                              << QStringLiteral("code") << QString();
        QTest::newRow("no record") << QByteArray(R"({"success":true,"data":null})")
                                   << QStringLiteral("placeholder")
                                   << QStringLiteral("管理员暂未上传官方群二维码");
        // Works on a copy, so the shared record stays unexpired for the other rows and tests.
        QByteArray expired = kOverlayRecord;
        expired.replace(R"("is_expired":false)", R"("is_expired":true)");
        QTest::newRow("expired") << (R"({"success":true,"data":)" + expired + "}")
                                 << QStringLiteral("placeholder")
                                 << QStringLiteral("二维码已过期，请等待管理员更新");
        // The failure carries no message of its own, so the dialog falls back to its general text.
        QTest::newRow("error") << QByteArray(R"({"success":false})") << QStringLiteral("error")
                               << QStringLiteral("加载失败");
    }
    void dialogBody() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, state);
        QFETCH(QString, text);
        server->setReply("GET", kOverlayGroupPath, ScriptedReply::json(reply));
        server->setReply("GET", QStringLiteral("images/group-qr.png"),
                         ScriptedReply::bytes(qrPNG, "image/png"));
        // The first callback does the hiding and the second is told when the dialog is done;
        // neither matters here, so both do nothing.
        SVOfficialGroupDialog dialog([]() -> QCoro::Task<void> { co_return; }, [] {});
        QCOMPARE(dialog.bodyState(), QStringLiteral("loading"));
        dialog.show();
        QTRY_COMPARE(dialog.bodyState(), state);
        QTRY_VERIFY(dialog.revealed());
        if (state == u"code") {
            QTRY_COMPARE(dialog.qrView()->state(), OfficialGroupQRView::State::Loaded);
            QCOMPARE(dialog.qrView()->image().size(), QImage::fromData(qrPNG).size());
            // Asks whether the button would show within the dialog, which does not depend on the
            // state of the dialog's own window.
            QVERIFY(dialog.saveButton()->isVisibleTo(&dialog));
        } else if (state == u"placeholder") {
            QCOMPARE(dialog.placeholderLabel()->text(), text);
            QVERIFY(!dialog.saveButton()->isVisibleTo(&dialog));
        } else {
            QCOMPARE(*dialog.error(), text);
            // The retry gets a success without any "data", which ends in the placeholder just as a
            // null does.
            server->setReply("GET", kOverlayGroupPath, ScriptedReply::json(R"({"success":true})"));
            dialog.findChild<QAbstractButton*>(QStringLiteral("officialGroupRetry"))->click();
            QTRY_COMPARE(dialog.bodyState(), QStringLiteral("placeholder"));
        }
        // Hiding stays available whichever body is shown, the error and the placeholder included.
        QVERIFY(dialog.hideButton()->isEnabled());
    }

    // Saving: a refused download ends in "图片加载失败" (also in English) and writes nothing; a
    // served one is written byte for byte, without the sign-in token going along.
    void save_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("404") << 404 << QByteArray("gone") << QStringLiteral("zh-Hans")
                             << QStringLiteral("图片加载失败");
        QTest::newRow("404 en") << 404 << QByteArray("gone") << QStringLiteral("en")
                                << QStringLiteral("The image could not be loaded.");
        QTest::newRow("not an image") << 200 << QByteArray("<html>login</html>") << QStringLiteral("zh-Hans")
                                      << QStringLiteral("图片加载失败");
        // The QR view would show it as failed: it is no image to save either.
        QTest::newRow("cut to a third") << 200 << qrPNG.first(qrPNG.size() / 3) << QStringLiteral("zh-Hans")
                                        << QStringLiteral("图片加载失败");
        // An empty body stands for the real picture, which the test puts in its place.
        QTest::newRow("200") << 200 << QByteArray() << QStringLiteral("zh-Hans") << QStringLiteral("已保存");
        QTest::newRow("200 en") << 200 << QByteArray() << QStringLiteral("en") << QStringLiteral("Saved");
    }
    void save() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(QString, notice);
        if (body.isEmpty())
            body = qrPNG;
        signInGroupMember(7);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        server->setReply("GET", kOverlayGroupPath,
                         ScriptedReply::json(R"({"success":true,"data":)" + kOverlayRecord + "}"));
        server->setReply("GET", QStringLiteral("images/group-qr.png"),
                         ScriptedReply::bytes(body, "image/png", status));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("saved.png"));
        // The target exists beforehand, so a failed save can be seen to leave the old content
        // alone and a good one to replace it.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old file");
        old.close();
        QString proposed;
        // Answers in place of a file dialog and keeps the name it was offered. It holds references
        // to this function's variables, so it must not be called after the test ends.
        setOfficialGroupSaveChooser([&](const QString& name) -> std::optional<QString> {
            proposed = name;
            return target;
        });
        SVOfficialGroupDialog dialog([]() -> QCoro::Task<void> { co_return; }, [] {});
        dialog.show();
        QTRY_COMPARE(dialog.bodyState(), QStringLiteral("code"));
        // The code's own picture has been fetched before the requests are counted.
        QTRY_VERIFY(dialog.qrView()->state() != OfficialGroupQRView::State::Loading);
        // From here on the list holds what the save itself asks for. The single download expected
        // below shows that saving fetches the picture again instead of reusing the one on display.
        server->clearRequests();
        dialog.saveButton()->click();
        QTRY_VERIFY(!dialog.saving());
        QCOMPARE(proposed, QStringLiteral("Skyvane-official-group.png"));
        QCOMPARE(dialog.notice().value_or(QString()), notice);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // New content is expected for a complete picture served with status 200; in the other rows
        // the old file must still be there.
        QCOMPARE(saved.readAll(), status == 200 && body == qrPNG ? qrPNG : QByteArray("old file"));
        const QList<RecordedRequest> downloads = server->requestsTo(QStringLiteral("images/group-qr.png"));
        QCOMPARE(downloads.size(), 1);
        QVERIFY(!downloads[0].hasHeader("Authorization"));
        // Hidden files are listed too, so a temporary file left beside the target would be
        // noticed.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("saved.png")});
    }

    // The image's server that stops answering ends the download at its 30-s timeout: the QR view
    // and the save read that, and "已取消" only when the member's side cancelled it.
    void stoppedServerIsNoCancellation_data() { addTransferEndRows(); }
    void stoppedServerIsNoCancellation() {
        QFETCH(bool, memberCancels);
        QFETCH(QString, message);
        ScriptedReply silent = ScriptedReply::bytes(qrPNG, "image/png");
        // The server takes the request but holds back its reply, so the download can end by
        // timeout or cancellation alone.
        silent.held = true;
        server->setReply("GET", QStringLiteral("images/silent-qr.png"), silent);
        // Runs on an early return from a failed check as well, so a held reply does not linger
        // into later tests.
        const auto release = qScopeGuard([this] { server->releaseHeldReplies(); });
        CancellationSource cancel;
        auto downloading = downloadOfficialGroupImage(
            server->baseUrl().resolved(QUrl(QStringLiteral("images/silent-qr.png"))), cancel.token());
        // Makes sure the request is under way, so that the cancellation interrupts a running
        // download and not one yet to start.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("images/silent-qr.png")));
        if (memberCancels)
            cancel.cancel();
        // Waits for whichever end comes first. The task is moved in because it cannot be copied.
        const auto outcome = await(std::move(downloading));
        QVERIFY(!outcome.value);
        QCOMPARE(describeError(outcome.error), message);
    }

    void cancelledSaveLeavesNoNotice() {
        server->setReply("GET", kOverlayGroupPath,
                         ScriptedReply::json(R"({"success":true,"data":)" + kOverlayRecord + "}"));
        // No path means that the member closed the chooser without picking a file.
        setOfficialGroupSaveChooser([](const QString&) -> std::optional<QString> { return std::nullopt; });
        SVOfficialGroupDialog dialog([]() -> QCoro::Task<void> { co_return; }, [] {});
        dialog.show();
        QTRY_COMPARE(dialog.bodyState(), QStringLiteral("code"));
        // The code's own picture has been fetched before the requests are counted.
        QTRY_VERIFY(dialog.qrView()->state() != OfficialGroupQRView::State::Loading);
        server->clearRequests();
        dialog.saveButton()->click();
        // Checked without a retry: the chooser answers at once, so the save is already over when
        // the click returns.
        QVERIFY(!dialog.saving());
        QVERIFY(!dialog.notice());
        QTest::qWait(50);
        QVERIFY(server->requestsTo(QStringLiteral("images/group-qr.png")).isEmpty());
    }

    // Close runs once however often it is asked; a failed hide keeps the dialog with the error.
    void closeOnceAndHideFailure() {
        // Without a record the dialog shows its placeholder; closing and hiding need no picture.
        server->setReply("GET", kOverlayGroupPath, ScriptedReply::json(R"({"success":true})"));
        int dismissed = 0;
        bool failHide = true;
        SVOfficialGroupDialog dialog(
            [&failHide]() -> QCoro::Task<void> {
                // The co_return below makes this lambda a coroutine, so the error is kept in the
                // task and reaches the dialog when it awaits it, not at the call.
                if (failHide)
                    throw APIError::server(QStringLiteral("稍后再试"));
                co_return;
            },
            [&dismissed] { ++dismissed; });
        dialog.show();
        QTRY_VERIFY(dialog.revealed());
        dialog.hideButton()->click();
        QTRY_VERIFY(!dialog.hiding());
        QCOMPARE(dialog.notice().value_or(QString()), QStringLiteral("稍后再试"));
        QVERIFY(!dialog.closing());
        // Asks three times, twice by button and once directly. The dialog counts as closing from
        // the first request, while the callback comes later and is waited for.
        dialog.closeButton()->click();
        dialog.closeButton()->click();
        dialog.closeDialog();
        QVERIFY(dialog.closing());
        QVERIFY(!dialog.hideButton()->isEnabled());
        QTRY_COMPARE(dismissed, 1);
        // Time for a second dismissal to come in, if one of the extra requests had caused it.
        QTest::qWait(400);
        QCOMPARE(dismissed, 1);
    }

    // Through the real button: the sheet opens in the window, "不再显示" closes it and hides the
    // button; a change of member closes an open sheet at once.
    void sheetFromButton() {
        signInGroupMember(7);
        // One reply serves two readers on the same path: the refresh takes the viewer and the
        // hidden flag, the dialog takes the record.
        server->setReply("GET", kOverlayGroupPath,
                         ScriptedReply::json(R"({"success":true,"viewer_id":7,"hidden":false,"data":)" +
                                             kOverlayRecord + "}"));
        server->setReply("POST", kOverlayGroupPath,
                         ScriptedReply::json(R"({"success":true,"viewer_id":7,"hidden":true})"));
        OverlayPage page(7);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        QTest::mouseClick(page.overlay->button(), Qt::LeftButton, {},
                          page.overlay->button()->rect().center());
        QVERIFY(page.overlay->showing());
        // Good while this sheet is open. It is not used after the hide below closes it; later
        // steps ask the overlay for the current dialog.
        SVOfficialGroupDialog* dialog = page.overlay->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->size(), SVOfficialGroupDialog::kSheetSize);
        // The sheet lives inside the page's window and opens none of its own.
        QCOMPARE(dialog->window(), page.window.get());
        QTRY_COMPARE(dialog->bodyState(), QStringLiteral("code"));
        dialog->hideButton()->click();
        QTRY_VERIFY(!page.overlay->showing());
        QVERIFY(!page.overlay->button()->isVisible());
        QCOMPARE(server->requestsTo(kOverlayGroupPath).last().body, QByteArray("action=hide"));

        // The page follows the session to the new member. The scripted reply still names member 7,
        // so it cannot decide for member 8, whose unset flag means shown.
        signInGroupMember(8);
        QTRY_VERIFY(page.overlay->button()->isVisible()); // member 8's own flag
        page.overlay->button()->click();
        QVERIFY(page.overlay->showing());
        QTest::keyClick(page.overlay->dialog(), Qt::Key_Escape);
        // Escape starts the close at once, but the overlay still holds the sheet until the
        // dismissal arrives, hence the retry that follows.
        QVERIFY(page.overlay->dialog()->closing());
        QTRY_VERIFY(!page.overlay->showing());
        page.overlay->button()->click();
        QVERIFY(page.overlay->showing());
        // The session ends while the sheet is open: the sheet must go, and the page falls back to
        // the guest, who has no viewer id.
        MacSession::shared().expire();
        QTRY_VERIFY(!page.overlay->showing());
        QCOMPARE(page.overlay->viewerID(), std::nullopt);
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupOverlay)
#include "tst_officialgroupoverlay.moc"
