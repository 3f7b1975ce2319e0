/*
 * Drives the friends page and its chat through button clicks, key presses and HTTP requests
 * answered by a server object that the test owns. Each test gets a new server and a new sign-in
 * from init(), then builds its own widgets. In most tests openFirstChat() picks row 0 of the list,
 * which makes the view create a chat whose model fills from the server. Results that wait for a
 * reply are polled with QTRY macros, while a plain check straight after a call demands that the
 * change is already there. Two tests point the API base at a server that drops connections, and
 * both point it back afterwards.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "community/MacChatModel.h"
#include "community/MacChatPhotoPicker.h"
#include "community/MacChatPhotoPickerModel.h"
#include "community/MacChatSettings.h"
#include "community/MacChatView.h"
#include "community/MacConversationListModel.h"
#include "community/MacFriendsView.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"

#include "CommunityTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The conversation list, the chat, its sheets end to end against the sample server.
class TestChatViews : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // Returns null when the list or the first page fails to arrive within kHangMs, so callers
    // check the result before using it. It uses qWaitFor rather than QTRY macros, because those
    // leave the function with a bare return and this one has to return a pointer.
    static MacChatView* openFirstChat(MacFriendsView& view) {
        if (!QTest::qWaitFor([&] { return view.model()->conversations().size() == 3; }, kHangMs))
            return nullptr;
        view.conversationList()->setCurrentIndex(view.model()->index(0));
        // Setting the current index must create the chat before returning, since chat() is tested
        // without waiting. The rows come later from the server, and the first page holds 40 of
        // them.
        if (!view.chat() || !QTest::qWaitFor([&] { return view.chat()->model()->rowCount() >= 40; }, kHangMs))
            return nullptr;
        return view.chat();
    }

private Q_SLOTS:
    void initTestCase() {
        // Has to be in place before the first login in init(), so that no test signs in through
        // another credential backend.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        // Qt Multimedia reads this variable when it loads its backend, so it is set before any
        // view can create a media object.
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    }

    // The order matters: the new server becomes the API base first, then the session left by the
    // previous test is expired, and the login after that reaches the new server.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        MacSession::shared().expire();
        (void)awaitVoid(
            MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026")));
        QVERIFY(MacSession::shared().signedIn());
    }

    void cleanup() {
        // The server has this object as its parent and would otherwise live until the whole class
        // is done. Deleting it here ends it with its test, so messages sent or users blocked in
        // one test don't reach the next.
        delete server;
        server = nullptr;
    }

    void listAndChat() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        QTRY_COMPARE(view.model()->conversations().size(), 3);
        QCOMPARE(view.model()->conversations().at(0).unreadCount, 3);
        QVERIFY(view.chat() == nullptr);
        const QList<int> sizes = view.splitter()->sizes();
        // The window is 1100 wide, and the list pane must take between 240 and 380 of it, both
        // ends included.
        QVERIFY(sizes.at(0) >= 240 && sizes.at(0) <= 380);

        MacChatView* chat = openFirstChat(view);
        QVERIFY(chat);
        QCOMPARE(chat->model()->rowCount(), 40);
        QVERIFY(chat->loadMoreButton()->isVisible());
        // Rows are painted, not built: no widget per message.
        QVERIFY(chat->messageList()->findChildren<MacPhotoTile*>().isEmpty());
        // The bound leaves room for a few helper widgets of the view itself, while 40 rows with a
        // widget each would far exceed it.
        QVERIFY(chat->messageList()->viewport()->findChildren<QWidget*>().size() < 5);
        holdForShot("list");

        chat->loadMoreButton()->click();
        // The sample conversation has 46 messages: 40 in the first page and the 6 older ones
        // fetched by this click. With nothing older left, the button must go away.
        QTRY_COMPARE(chat->model()->rowCount(), 46);
        QTRY_VERIFY(!chat->loadMoreButton()->isVisible());

        // Return is a new line; Ctrl+Return sends.
        view.activateWindow();
        // Keyboard focus is given within the active window, so the test waits for activation
        // before it sets focus and sends keys.
        QVERIFY(QTest::qWaitForWindowActive(&view, kHangMs));
        chat->textField()->setFocus();
        chat->textField()->insertPlainText(QStringLiteral("落地"));
        QTest::keyClick(chat->textField(), Qt::Key_Return);
        chat->textField()->insertPlainText(QStringLiteral("了"));
        QCOMPARE(chat->textField()->toPlainText(), QStringLiteral("落地\n了"));
        QTest::keyClick(chat->textField(), Qt::Key_Return, Qt::ControlModifier);
        // A sent message is appended as the last row. The field is checked with a wait as well,
        // because it may be emptied after the row shows up.
        QTRY_COMPARE(chat->model()->messageAt(chat->model()->rowCount() - 1).body,
                     QStringLiteral("落地\n了"));
        QTRY_COMPARE(chat->textField()->toPlainText(), QString());

        // The search filters the left pane by name and preview; the chat stays.
        view.searchField()->setText(QStringLiteral("cafe"));
        // Filtering happens on the spot without a request, hence the plain compare. The list
        // shrinks from 3 rows to 1, yet the chat pointer stays the same.
        QCOMPARE(view.model()->rowCount(), 1);
        QVERIFY(view.chat() == chat);
        // The odd capitals check that the match ignores case.
        view.searchField()->setText(QStringLiteral("sample_SENIOR"));
        QCOMPARE(view.model()->rowCount(), 1);

        // Another member: the list empties at once.
        signInMember(6);
        // The list must be empty when signInMember() returns, so that nothing of the previous
        // member stays on screen. The chat widget may go a little later, which is why that check
        // polls.
        QVERIFY(view.model()->conversations().isEmpty());
        QTRY_VERIFY(view.chat() == nullptr);
    }

    // The list row of the open conversation follows what the chat learns from the server: the
    // unread count after reading, the preview after sending.
    void listRowFollowsReadingAndSending() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        QTRY_COMPARE(view.model()->conversations().size(), 3);
        QCOMPARE(view.model()->conversations().at(0).unreadCount, 3);
        MacChatView* chat = openFirstChat(view);
        QVERIFY(chat);
        // The count starts at 3 and falls to 0 just because the chat was opened; the test asks for
        // no reload of the list.
        QTRY_COMPARE(view.model()->conversations().at(0).unreadCount, 0);
        holdForShot("read");

        chat->textField()->setPlainText(QStringLiteral("我到跑道头了"));
        chat->sendButton()->click();
        QTRY_COMPARE(view.model()->conversations().at(0).lastMessagePreview, QStringLiteral("我到跑道头了"));
        // Row 0 must still map to the first conversation after its preview changed, so the role is
        // compared with the id in the unfiltered list.
        QCOMPARE(view.model()->data(view.model()->index(0), MacConversationListModel::ConversationIDRole),
                 QVariant(view.model()->conversations().at(0).id));
        // The same chat stays open: the row changed, the selection did not.
        QCOMPARE(view.chat(), chat);
        QCOMPARE(view.conversationList()->currentIndex().row(), 0);
        holdForShot("sent");
    }

    // With the server gone, the page says so once, inline above the list that failed, and raises
    // no dialog; a successful retry takes the line away.
    void serverDownShowsOneInlineError() {
        FakeServer down;
        down.setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        down.useAsApiBase();
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        // Waits for either outcome. If a dialog came up instead of the inline error, the next
        // checks fail at once and not after a full timeout.
        QTRY_VERIFY(visibleErrorViews(view).size() == 1 || !visibleMessageBoxes().isEmpty());
        holdForShot("down");
        QVERIFY(visibleMessageBoxes().isEmpty());
        QCOMPARE(visibleErrorViews(view).size(), 1);
        MacErrorView* error = visibleErrorViews(view).constFirst();
        QCOMPARE(error->objectName(), QStringLiteral("friendsError"));
        QVERIFY(!error->message().isEmpty());

        // The view stays the same and just the API base changes, so the retry button has to send a
        // new request to the working server.
        server->http().useAsApiBase();
        error->retryButton()->click();
        QTRY_COMPARE(view.model()->conversations().size(), 3);
        QTRY_VERIFY(visibleErrorViews(view).isEmpty());
    }

    // An open chat whose load fails shows that inline too: its poll keeps failing every 8 s while
    // the server is gone, and a dialog each time would stand in the member's way.
    void chatLoadFailureIsInline() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        MacChatView* chat = openFirstChat(view);
        QVERIFY(chat);
        // Created after the chat has its first page, so the failure hits a chat that already shows
        // messages. It is also destroyed before the view, which is why the base is set back at the
        // end of the test.
        FakeServer down;
        down.setHandler([](const RecordedRequest&) { return ScriptedReply::dropped(); });
        down.useAsApiBase();
        // Asking for older messages triggers a failing load right away, without waiting for the
        // next poll.
        chat->loadMoreButton()->click();
        QTRY_VERIFY(visibleErrorViews(*chat).size() == 1 || !visibleMessageBoxes().isEmpty());
        QVERIFY(visibleMessageBoxes().isEmpty());
        QCOMPARE(visibleErrorViews(*chat).constFirst()->objectName(), QStringLiteral("chatLoadError"));
        // A failed load must leave the 40 loaded rows alone, and the action's message stays empty
        // because the error is shown inline.
        QCOMPARE(chat->model()->rowCount(), 40);
        QVERIFY(!chat->model()->action()->message());
        holdForShot("chat down");
        server->http().useAsApiBase();
    }

    void recallOwnMessage() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        MacChatView* chat = openFirstChat(view);
        QVERIFY(chat);
        // The loop doesn't stop at the first hit, so it ends with the id of the last row that can
        // be recalled. Zero means that no row qualified, and the check below then fails.
        qint64 own = 0;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            if (MacChatModel::canRecall(chat->model()->messageAt(row)))
                own = chat->model()->messageAt(row).id;
        }
        QVERIFY(own > 0);
        (void)awaitVoid(chat->model()->recall(own));
        // The row is looked up again by id, so the check doesn't rely on it keeping its position
        // after the recall. It also fails if the message was removed and not marked.
        bool recalled = false;
        for (int row = 0; row < chat->model()->rowCount(); ++row) {
            if (chat->model()->messageAt(row).id == own)
                recalled = chat->model()->messageAt(row).isRecalled;
        }
        QVERIFY(recalled);
    }

    void photoPicker() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        MacChatView* chat = openFirstChat(view);
        QVERIFY(chat);
        // The cast gives null if the chat returns another type of dialog, and the next line
        // catches that.
        auto* picker = qobject_cast<MacChatPhotoPicker*>(chat->openPhotoPicker());
        QVERIFY(picker);
        QCOMPARE(picker->size(), QSize(700, 560));
        QTRY_VERIFY(picker->model()->photos().size() >= 3);
        QCOMPARE(picker->sendButton()->text(), QStringLiteral("发送 0 张照片"));
        QVERIFY(!picker->sendButton()->isEnabled());
        // A copy of the list, so the ids picked below stay valid whatever toggling does to the
        // model. Three photos are toggled out of list order, and the button label has to go from 0
        // to 3.
        const QList<DMGalleryPhoto> photos = picker->model()->photos();
        for (int i : {2, 0, 1})
            picker->model()->toggle(photos.at(i).id);
        QCOMPARE(picker->sendButton()->text(), QStringLiteral("发送 3 张照片"));
        holdForShot("picker");
        const int before = chat->model()->rowCount();
        picker->confirm();
        // Each photo becomes a message of its own: three picked photos add three rows, and the
        // last one carries a photo.
        QTRY_COMPARE(chat->model()->rowCount(), before + 3);
        QVERIFY(chat->model()->messageAt(chat->model()->rowCount() - 1).photo.has_value());
    }

    // Mute, then block: the chat shows the server's copy at once.
    void settingsSheet() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        MacChatView* chat = openFirstChat(view);
        QVERIFY(chat);
        auto* sheet = qobject_cast<MacChatSettings*>(chat->openSettings());
        QVERIFY(sheet);
        QCOMPARE(sheet->size(), QSize(460, 380));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->muteButton()->text(), QStringLiteral("消息免打扰"));
        QVERIFY(sheet->deleteButton() && sheet->blockButton());
        // Three spaces don't count as a reason, so the report button stays disabled.
        sheet->reasonField()->setText(QStringLiteral("   "));
        QVERIFY(!sheet->reportButton()->isEnabled());
        holdForShot("settings");
        // A QPointer turns null when its object is destroyed. Waiting for that shows that the
        // sheet closes and deletes itself once the server has answered, and the raw pointer must
        // not be used after it.
        QPointer<MacChatSettings> watched = sheet;
        sheet->muteButton()->click();
        QTRY_VERIFY(!watched);
        // Checked without waiting: by the time the sheet is gone, the chat's model must already
        // hold the new setting. The reopened sheet then offers the opposite action.
        QVERIFY(chat->model()->current().pushMuted);

        sheet = qobject_cast<MacChatSettings*>(chat->openSettings());
        QCOMPARE(sheet->muteButton()->text(), QStringLiteral("开启消息通知"));
        watched = sheet;
        sheet->blockButton()->click();
        QMessageBox* box = nullptr;
        // The assignment sits inside the polled condition, so box holds the dialog as soon as it
        // exists. It is found as a child of the sheet by its object name.
        QTRY_VERIFY((box = sheet->findChild<QMessageBox*>(QStringLiteral("chatSettingsConfirmation"))));
        QCOMPARE(box->text(), QStringLiteral("确认操作？"));
        // Picks the button by its role, so the test doesn't depend on label text or button order.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        }
        QTRY_VERIFY(!watched);
        // A block turns off photos as well as text, unlike the private conversation tested further
        // down, where photos stay available.
        QVERIFY(chat->statusLine()->isVisible());
        QVERIFY(!chat->textField()->isEnabled());
        QVERIFY(!chat->photoButton()->isEnabled());
        holdForShot("blocked");
    }

    // 5,000 messages are painted rows: the view holds no widget per message.
    void noRowWidgetsAt5000() {
        DMConversation conversation;
        conversation.id = 99;
        conversation.peer.username = QStringLiteral("Lin");
        MacChatView chat(conversation);
        chat.resize(800, 600);
        chat.show();
        QList<DMMessage> page;
        // Every 50th message has a body of 100,000 characters, which makes 100 long ones among the
        // 5000. The rest carry markup and a control character, so painting meets awkward text too.
        for (qint64 id = 1; id <= 5000; ++id) {
            DMMessage message;
            message.id = id;
            message.body =
                id % 50 ? QStringLiteral("<b>not bold</b>\x01") : QString(100'000, QLatin1Char('x'));
            page.append(message);
        }
        chat.model()->merge(page);
        // Lets the event loop run the layout and any deferred work that the merge caused. The
        // repaint() at the end then paints immediately, inside the test.
        QTest::qWait(50);
        QCOMPARE(chat.model()->rowCount(), 5000);
        QVERIFY(chat.messageList()->viewport()->findChildren<QWidget*>().size() < 5);
        chat.messageList()->viewport()->repaint();
    }

    // The private conversation: its status line, text sending off, photo and voice still allowed.
    void privateConversation() {
        MacFriendsView view;
        view.resize(1100, 720);
        view.show();
        QTRY_COMPARE(view.model()->conversations().size(), 3);
        // Row 1 is the private conversation of the sample data. Waiting for a row before the
        // checks lets the server's reply settle the state of the input controls.
        view.conversationList()->setCurrentIndex(view.model()->index(1));
        QVERIFY(view.chat());
        QTRY_VERIFY(view.chat()->model()->rowCount() > 0);
        QVERIFY(view.chat()->statusLine()->isVisible());
        QVERIFY(!view.chat()->textField()->isEnabled());
        QVERIFY(!view.chat()->sendButton()->isEnabled());
        QVERIFY(view.chat()->photoButton()->isEnabled());
        QCOMPARE(view.chat()->voiceButton()->toolTip(), QStringLiteral("录制语音"));
    }
};

SKYVANE_TEST_MAIN(TestChatViews)
#include "tst_chatviews.moc"
