/*
 * Drives the main window's announcement pop-up against a fake server and checks when it appears,
 * when it stays away and what it holds back. The tests script a JSON reply, open the "main" scene
 * through the window registry, let its fetch finish and then look at the panel. The window
 * registry, the intent router, the session and the key of the last dismissed announcement outlive
 * a single test. Cleanup therefore resets the first three, while the tests that expect a pop-up
 * each use an id of their own, so that an earlier dismissal cannot hide it.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "app/MacMainWindow.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "browse/MacAnnouncementPanel.h"
#include "intents/SVAppIntentRouter.h"
#include "support/FakeServer.h"
#include "support/NovemberCampaignSeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kAnnouncementPath = QStringLiteral("api/announcement.php");

// Only the id, the pop-up text and the timestamp vary; the banner fields are fixed. The timestamp
// is sent as given, so a data row may pass a string that is no date.
QByteArray announcementReply(qint64 id, const QString& popup, const QString& updatedAt) {
    const QJsonObject data{{QStringLiteral("id"), id},
                           {QStringLiteral("popup_content"), popup},
                           {QStringLiteral("banner_content"), QStringLiteral("横幅")},
                           {QStringLiteral("show_banner"), true},
                           {QStringLiteral("updated_at"), updatedAt}};
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// Returns null when the scene holds no MacMainWindow or its window is not exposed in time, so
// callers verify the pointer before using it.
MacMainWindow* openAnnouncingMainWindow() {
    SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
    auto* main = window->findChild<MacMainWindow*>();
    return main && QTest::qWaitForWindowExposed(window) ? main : nullptr;
}

QList<SceneWindow*> windowsOf(const char* scene) {
    return WindowRegistry::shared().windows(QString::fromLatin1(scene));
}

} // namespace

class TestMainWindowAnnouncement : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Calls that leave out the timestamp share one, so serving the same id again counts as a new
    // version only if the caller passes another value.
    void serve(qint64 id, const QString& popup,
               const QString& updatedAt = QStringLiteral("2026-10-20 09:00:00")) {
        server->setReply("GET", kAnnouncementPath,
                         ScriptedReply::json(announcementReply(id, popup, updatedAt)));
    }

    // Waits until `count` announcement requests were answered and their replies taken in.
    bool waitForFetches(int count) {
        // The count runs from the last clearRequests() and covers requests of every window opened
        // since then.
        if (!QTest::qWaitFor([&] { return server->requestsTo(kAnnouncementPath).size() >= count; }, kHangMs))
            return false;
        // A logged request does not mean that the window has handled its reply. The pause gives it
        // time to do so and lets surplus requests arrive, which the exact comparison then catches:
        // with a count of 2, a third fetch makes this false.
        QTest::qWait(150);
        return server->requestsTo(kAnnouncementPath).size() == count;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        acceptNovemberCampaign();
        // The test object is the parent and so owns the server, which serves all tests of the
        // class.
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Only the request log is emptied. A scripted reply stays in force until it is replaced, so
    // each test sets its own before it opens a window.
    void init() { server->clearRequests(); }

    void cleanup() {
        // Windows go before signOut(), because an open main window answers a change of member with
        // another fetch.
        for (SceneWindow* window : WindowRegistry::shared().windows())
            window->close();
        // Objects given to deleteLater() are normally freed by the event loop; sending those
        // events here frees them before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The router is shared, so a request still held after a failed check would otherwise reach
        // the next test's window.
        SVAppIntentRouter::shared().setPendingRequest(std::nullopt);
        signOut();
    }

    void showsOncePerProcessAndVersion() {
        serve(1, QStringLiteral("<p>欢迎使用 Skyvane！<br/>第二行 &amp; <b>粗体</b></p>"));
        MacMainWindow* first = openAnnouncingMainWindow();
        QVERIFY(first);
        QTRY_VERIFY(first->announcementPanel() && first->announcementPanel()->isVisible());
        QVERIFY(first->showAnnouncement());
        MacAnnouncementPanel* panel = first->announcementPanel();
        // A line break tag becomes a newline and the other tags vanish, but the entity is left as
        // it was written.
        QCOMPARE(panel->textLabel()->text(), QStringLiteral("欢迎使用 Skyvane！\n第二行 &amp; 粗体"));
        // The panel covers the whole window: it sits at the origin and has the window's size.
        QCOMPARE(panel->geometry(), first->rect());
        QCOMPARE(server->requestsTo(kAnnouncementPath).constFirst().rawQuery, QByteArray("action=get"));

        panel->acknowledgeButton()->click();
        // The state flips within the click, while the panel itself may take some turns of the
        // event loop to go.
        QVERIFY(!first->showAnnouncement());
        QTRY_VERIFY(!first->announcementPanel());
        // The key is static, so it survives this window and is there for the next one to be
        // compared with.
        QVERIFY(MacMainWindow::lastDismissedAnnouncementKey().has_value());
        first->window()->close();

        // A window built afresh fetches the same version and does not show it.
        MacMainWindow* second = openAnnouncingMainWindow();
        QVERIFY(second);
        // Two, because the first window's fetch counts too. Without this wait the check that
        // nothing shows would pass merely because no reply had come.
        QVERIFY(waitForFetches(2));
        QVERIFY(second->announcement().has_value());
        QVERIFY(!second->showAnnouncement());

        // Every change of member fetches again; the same version stays closed.
        signIn(member(61, QStringLiteral("user")));
        QVERIFY(waitForFetches(3));
        QVERIFY(!second->showAnnouncement());
        signOut();
        QVERIFY(waitForFetches(4));
        QVERIFY(!second->showAnnouncement());

        // An edited announcement is a new version.
        serve(1, QStringLiteral("<p>公告已更新</p>"), QStringLiteral("2026-10-21 08:00:00"));
        signIn(member(62, QStringLiteral("user")));
        QTRY_VERIFY(second->announcementPanel() && second->announcementPanel()->isVisible());
        QCOMPARE(second->announcementPanel()->textLabel()->text(), QStringLiteral("公告已更新"));
        // Escape closes the pop-up just as the button does.
        QTest::keyClick(second->announcementPanel()->acknowledgeButton(), Qt::Key_Escape);
        QVERIFY(!second->showAnnouncement());
    }

    // Covers a blank text, a null announcement, a reply that reports failure and an HTTP error;
    // none of them may bring up a panel.
    void nothingToShow_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("only spaces") << announcementReply(10, QStringLiteral("   "), QStringLiteral("x"))
                                     << 200;
        QTest::newRow("no data") << QByteArray(R"({"success":true,"data":null})") << 200;
        QTest::newRow("unsuccessful") << QByteArray(R"({"success":false,"message":"维护中"})") << 200;
        QTest::newRow("server error") << QByteArray(R"({"success":false})") << 500;
    }

    void nothingToShow() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        server->setReply("GET", kAnnouncementPath, ScriptedReply::json(reply, status));
        MacMainWindow* window = openAnnouncingMainWindow();
        QVERIFY(window);
        QVERIFY(waitForFetches(1));
        QVERIFY(!window->showAnnouncement());
        QVERIFY(!window->announcementPanel());
    }

    void emptyParagraphShowsEmptyText() {
        // Unlike the row of bare spaces, this content is not blank before its tags are removed, so
        // the pop-up appears with an empty label.
        serve(11, QStringLiteral("<p></p>"));
        MacMainWindow* window = openAnnouncingMainWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->announcementPanel());
        QCOMPARE(window->announcementPanel()->textLabel()->text(), QString());
        window->dismissAnnouncement();
    }

    void requestWaitsForThePopUp() {
        serve(12, QStringLiteral("请先阅读"));
        MacMainWindow* window = openAnnouncingMainWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->showAnnouncement());
        SVAppIntentRouter::shared().open(SVAppIntentDestination::photo(7));
        // The request is neither carried out nor dropped: no photo window exists and the router
        // still holds it.
        QVERIFY(windowsOf("photo").isEmpty());
        QVERIFY(SVAppIntentRouter::shared().pendingRequest());

        window->announcementPanel()->acknowledgeButton()->click();
        // Checked without waiting, since the click itself must open the held photo, with 7 as the
        // window's value.
        QCOMPARE(windowsOf("photo").size(), 1);
        QCOMPARE(windowsOf("photo").constFirst()->value(), std::optional<qint64>(7));
        QVERIFY(!SVAppIntentRouter::shared().pendingRequest());
    }

    void sessionEndsWhileThePopUpHoldsARequest() {
        signIn(member(63, QStringLiteral("user")));
        serve(13, QStringLiteral("会话结束前"));
        MacMainWindow* window = openAnnouncingMainWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->showAnnouncement());
        SVAppIntentRouter::shared().open(SVAppIntentDestination::upload());
        QVERIFY(SVAppIntentRouter::shared().pendingRequest());

        // Expiry moves the window to the account page and discards the held upload, yet leaves the
        // pop-up open. Closing it afterwards therefore has nothing to release.
        MacSession::shared().expire();
        QCOMPARE(window->storedPage(), QStringLiteral("account"));
        QVERIFY(!SVAppIntentRouter::shared().pendingRequest());
        QVERIFY(window->showAnnouncement());
        window->announcementPanel()->acknowledgeButton()->click();
        QVERIFY(windowsOf("upload").isEmpty());
    }

    // The pop-up's announcement disappears from the server while it is open: nothing is left to
    // close, so nothing may stay held behind it.
    void withdrawnAnnouncementReleasesHeldRequests() {
        serve(14, QStringLiteral("即将撤下"));
        MacMainWindow* window = openAnnouncingMainWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->showAnnouncement());
        SVAppIntentRouter::shared().open(SVAppIntentDestination::map());
        QVERIFY(SVAppIntentRouter::shared().pendingRequest());

        server->setReply("GET", kAnnouncementPath, ScriptedReply::json(R"({"success":true,"data":null})"));
        // Signing in is what makes the open window fetch again and receive the null announcement.
        signIn(member(64, QStringLiteral("user")));
        QTRY_VERIFY(!window->showAnnouncement());
        QTRY_VERIFY(!window->announcementPanel());
        // The held map request is carried out as a page of the main window, not dropped.
        QCOMPARE(window->storedPage(), QStringLiteral("map"));
        QVERIFY(!SVAppIntentRouter::shared().pendingRequest());
    }
};

SKYVANE_TEST_MAIN(TestMainWindowAnnouncement)
#include "tst_mainwindowannouncement.moc"
