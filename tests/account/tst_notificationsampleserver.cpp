/*
 * Saves mail and push choices through the real settings widgets and checks the values they hold
 * afterwards. One login in initTestCase serves both cases, and the server is not reset between
 * them, so what one case saves is still there for the next. Each case shows its widget, waits for
 * the loaded value, changes it, awaits the save and reads it back.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "account/MacMailSettings.h"
#include "account/MacPrivacySettings.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "ui/MacActionState.h"

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The notification tab end to end against the sample server.
class TestNotificationSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new SampleServer(this);
        server->http().useAsApiBase();
        awaitVoid(MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026")));
    }

    void mailChoicesRoundTrip() {
        QVERIFY(MacSession::shared().signedIn());
        MacMailSettings section;
        section.show();
        QTRY_VERIFY(section.value().has_value());
        QCOMPARE(section.value()->options.size(), 5);
        const QString digest = QStringLiteral("digest");
        QCOMPARE(section.value()->options.constLast().key, digest);
        // Offered without an entry: shown on, and saved only once touched.
        QVERIFY(!section.value()->categories.contains(digest));
        QVERIFY(section.value()->wants(digest));
        // Saving an unrelated change must not write an entry for "digest", although it is shown as
        // on.
        section.setMailEnabled(false);
        awaitVoid(section.save());
        QVERIFY(!section.action()->message());
        QVERIFY(!section.value()->enabled);
        QVERIFY(!section.value()->categories.contains(digest));
        section.setCategory(digest, false);
        awaitVoid(section.save());
        // The fallback is true, so a missing entry fails here; only a stored false passes.
        QCOMPARE(section.value()->categories.value(digest, true), false);
    }

    void pushSwitchesRoundTrip() {
        MacPrivacySettings view;
        view.show();
        QTRY_VERIFY(view.preferences().has_value());
        // The switch is flipped relative to the value just loaded, so the case holds whichever way
        // it starts.
        const bool friendBefore = view.preferences()->dmFriend;
        view.setSwitch(13, !friendBefore);
        awaitVoid(view.save());
        QVERIFY(!view.error());
        QCOMPARE(view.preferences()->dmFriend, !friendBefore);
    }
};

SKYVANE_TEST_MAIN(TestNotificationSampleServer)
#include "tst_notificationsampleserver.moc"
