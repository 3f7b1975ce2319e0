/*
 * Signs in with the sample server's accounts and runs the device list, device sign-out and account
 * deletion through the client's endpoint functions and MacAccountDeletionModel. Both work on the
 * shared MacSession, so each test logs in before anything else. Tasks are awaited before their
 * results are checked. Every test gets a new server and an expired session, so it does not build
 * on the login of the test before it.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "account/AccountEndpoints.h"
#include "account/MacAccountDeletionModel.h"
#include "account/SecurityRecords.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "ui/MacActionState.h"

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The signed-in devices and the account deletion end to end against the sample server.
class TestSecuritySampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // message() is optional. A missing one becomes an empty string here, so the result can be
    // compared or passed to qPrintable without a check.
    static QString securityMessage(const MacActionState* action) {
        return action->message().value_or(QString());
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        MacSession::shared().expire();
    }

    void cleanup() {
        // The parent would delete the server only when the whole test object goes. Deleting it
        // here ends it with its test.
        delete server;
        server = nullptr;
    }

    void devicesListAndSignOut() {
        awaitVoid(MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026")));
        QVERIFY(MacSession::shared().signedIn());
        const Outcome<MacDevicesResponse> listed = await(fetchLoginDevices());
        QVERIFY(listed.value);
        QCOMPARE(listed.value->userID, qint64(5));
        QCOMPARE(listed.value->devices.size(), 2);
        QVERIFY(!listed.value->devices[0].isCurrent);
        QVERIFY(listed.value->devices[1].isCurrent);
        // The current entry carries this client's own installation id, the same id the later calls
        // use to sign this device out.
        QCOMPARE(listed.value->devices[1].id, installationIdentifier());

        const Outcome<MacRevokeResponse> other = await(revokeLoginDevice(listed.value->devices[0].id, 5));
        QVERIFY(other.value && other.value->success && !other.value->revokedCurrent);
        const Outcome<MacDevicesResponse> after = await(fetchLoginDevices());
        QCOMPARE(after.value->devices.size(), 1);

        // A stale member id is refused.
        const Outcome<MacRevokeResponse> foreign = await(revokeLoginDevice(installationIdentifier(), 9));
        QVERIFY(!foreign.value);

        // Same device as in the refused call, with member id 5 instead of 9, so the member id
        // alone made the difference.
        const Outcome<MacRevokeResponse> current = await(revokeLoginDevice(installationIdentifier(), 5));
        QVERIFY(current.value && current.value->revokedCurrent);
        // The token is gone on the server too.
        const Outcome<MacDevicesResponse> revoked = await(fetchLoginDevices());
        QVERIFY(!revoked.value);
    }

    void deletionByPassword() {
        awaitVoid(MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026")));
        MacAccountDeletionModel model;
        model.appear();
        model.setPassword(QStringLiteral("wrong"));
        awaitVoid(model.authenticate());
        QCOMPARE(securityMessage(model.action()), QStringLiteral("密码错误"));
        // Cleared so that a message printed by the next check comes from the second attempt, not
        // from the wrong password.
        model.action()->setMessage(std::nullopt);

        model.setPassword(QStringLiteral("Sv-user-2026"));
        awaitVoid(model.authenticate());
        // A filled flow is the sign that authentication passed; adminIsLocked expects an empty one
        // after a refusal.
        QVERIFY2(!model.flow().isEmpty(), qPrintable(securityMessage(model.action())));
        QCOMPARE(model.email(), QStringLiteral("s***r@sample.skyvane.example"));
        // The order matters from here: sendCode, then verifyCode, which brings the model to Final,
        // and confirmDeletion from there.
        awaitVoid(model.sendCode());
        model.setCode(QStringLiteral("2468"));
        awaitVoid(model.verifyCode());
        QCOMPARE(model.currentCase(), MacAccountDeletionModel::Case::Final);
        awaitVoid(model.confirmDeletion());
        QVERIFY2(!model.action()->message(), qPrintable(securityMessage(model.action())));
        QVERIFY(!MacSession::shared().signedIn());

        // The member is gone.
        awaitVoid(MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026")));
        QVERIFY(!MacSession::shared().signedIn());
    }

    void adminIsLocked() {
        awaitVoid(
            MacSession::shared().login(QStringLiteral("sample_admin"), QStringLiteral("Sv-admin-2026")));
        MacAccountDeletionModel model;
        model.appear();
        // Nothing is awaited after appear(), so the case must already be set when it returns, from
        // the signed-in session alone.
        QCOMPARE(model.currentCase(), MacAccountDeletionModel::Case::Locked);
        QCOMPARE(model.lockedText(), QStringLiteral("管理员账号不能在客户端注销，请联系站点负责人。"));
        // Even a request sent anyway gets a "locked" success, which counts as a refusal.
        model.setPassword(QStringLiteral("Sv-admin-2026"));
        awaitVoid(model.authenticate());
        QVERIFY(model.flow().isEmpty());
        QCOMPARE(securityMessage(model.action()),
                 QStringLiteral("管理员账号不能在客户端注销，请联系站点负责人。"));
    }

    void appleMemberShowsTheAppleCase() {
        awaitVoid(
            MacSession::shared().login(QStringLiteral("sample_apple"), QStringLiteral("Sv-apple-2026")));
        MacAccountDeletionModel model;
        model.appear();
        QCOMPARE(model.currentCase(), MacAccountDeletionModel::Case::Apple);
    }
};

SKYVANE_TEST_MAIN(TestSecuritySampleServer)
#include "tst_securitysampleserver.moc"
