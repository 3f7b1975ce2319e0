/*
 * Drives the admin console and the main window through their widgets while a sample server answers
 * the requests. Each test function gets its own server and its own sign-in, both undone
 * afterwards. The cases pick a module by its key and wait for the page type that belongs to it.
 * The last one saves a text in the console, then opens the main window and expects the same text
 * there.
 */
#include "support/TestMain.h"

#include "SampleServer.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "admin/MacAdminAnnouncement.h"
#include "admin/MacAdminFeatured.h"
#include "admin/MacAdminHotspots.h"
#include "app/AppViewFactory.h"
#include "app/MacMainWindow.h"
#include "browse/MacAnnouncementPanel.h"
#include "review/MacAdminHub.h"
#include "support/NovemberCampaignSeed.h"
#include "ui/MacActionState.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The console's content pages as the application builds them, against the sample server. With
// SKYVANE_SHOWCASE_MS set, the last case leaves the main window's pop-up on screen that long.
class TestContentConsole : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // Returns null when the window, the hub or its exposure on screen is missing, so callers must
    // check the result before using it.
    static MacAdminHub* openConsole() {
        SceneWindow* window = registry().open(QStringLiteral("admin"));
        if (!window)
            return nullptr;
        window->resize(1420, 860);
        auto* hub = window->findChild<MacAdminHub*>();
        return hub && QTest::qWaitForWindowExposed(window) ? hub : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        // Must precede the opening of windows: behind the campaign gate they build no content, and
        // the lookups of the hub and main window would find nothing.
        acceptNovemberCampaign();
        installAppViewFactory();
    }

    void init() {
        server = new SampleServer(this);
        // The address has to be switched before the login, which is itself a request.
        server->http().useAsApiBase();
        awaitVoid(MacSession::shared().login(QStringLiteral("sample_ops"), QStringLiteral("Sv-ops-2026")));
        QVERIFY(MacSession::shared().signedIn());
    }

    void cleanup() {
        // Windows go first, while the session and the server they use still exist.
        closeAllWindows();
        signOut();
        delete server;
        server = nullptr;
    }

    void theModulesShowTheirPages() {
        MacAdminHub* hub = openConsole();
        QVERIFY(hub);
        hub->selectModule(QStringLiteral("featured"));
        QTRY_VERIFY(qobject_cast<MacAdminFeatured*>(hub->page()));
        hub->selectModule(QStringLiteral("hotspots"));
        QTRY_VERIFY(qobject_cast<MacAdminHotspots*>(hub->page()));
        hub->selectModule(QStringLiteral("announcement"));
        QTRY_VERIFY(qobject_cast<MacAdminAnnouncement*>(hub->page()));
    }

    void aSavedAnnouncementIsTheMainWindowsPopUp() {
        MacAdminHub* hub = openConsole();
        QVERIFY(hub);
        hub->selectModule(QStringLiteral("announcement"));
        QTRY_VERIFY(qobject_cast<MacAdminAnnouncement*>(hub->page()));
        auto* page = qobject_cast<MacAdminAnnouncement*>(hub->page());
        // Typing waits until the stored text has arrived and no action is running.
        QTRY_VERIFY(!page->popup().isEmpty() && !page->action()->busy());
        // The line break is deliberate: the comparison below also proves that it survives saving
        // and loading.
        const QString popup = QStringLiteral("本周六 02:00–04:00 系统维护，\n届时上传将暂停。");
        page->popupField()->setPlainText(popup);
        page->saveButton()->click();
        QTRY_COMPARE(page->action()->message(), std::optional<QString>(QStringLiteral("已保存")));

        SceneWindow* window = registry().open(QStringLiteral("main"));
        QVERIFY(window);
        window->resize(1180, 800);
        auto* main = window->findChild<MacMainWindow*>();
        QVERIFY(main);
        QTRY_VERIFY(main->announcementPanel() && main->announcementPanel()->isVisible());
        QCOMPARE(main->announcementPanel()->textLabel()->text(), popup);
        // An unset or non-numeric variable reads as 0, which skips the pause.
        const int ms = qEnvironmentVariableIntValue("SKYVANE_SHOWCASE_MS");
        if (ms > 0) {
            window->raise();
            window->activateWindow();
            QTest::qWait(ms);
        }
    }
};

SKYVANE_TEST_MAIN(TestContentConsole)
#include "tst_contentconsole.moc"
