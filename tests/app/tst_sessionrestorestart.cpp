#include "support/TestMain.h"

#include "app/AppViewFactory.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "net/APIClient.h"
#include "net/FirstShow.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "ui/WindowHooks.h"

using namespace skyvane;

// Reading the stored sign-in loads the keyring's libraries and opens the session bus. The first
// main window shows its progress view first and asks the store only once it is on screen.
class TestSessionRestoreStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedSignInIsReadOnceTheFirstWindowIsOnScreen() {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        APIClient::setSharedCredentialBackend(backend);
        installAppViewFactory();

        SceneWindow* window = WindowRegistry::shared().open(QString::fromLatin1(scene::kMain));
        QVERIFY(window && window->isVisible());
        QCOMPARE(backend->readCount(), 0);
        QVERIFY(MacSession::shared().restoring());

        QTRY_COMPARE(backend->readCount(), 1);
        QVERIFY(firstWindowShown());
        QTRY_VERIFY(!MacSession::shared().restoring());

        // Showing the window again does not read it again.
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Work asked for after the show runs after the show's own.
        bool after = false;
        afterFirstShow([&after] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(backend->readCount(), 1);
    }
};

SKYVANE_TEST_MAIN(TestSessionRestoreStart)
#include "tst_sessionrestorestart.moc"
