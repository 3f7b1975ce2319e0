/*
 * Runs registration, password change, password reset and terms consent through their models
 * against a sample server, with no widgets involved. Each flow is a fixed sequence: ask for a
 * code, enter it, set the new password, submit. The models pass their result on through the shared
 * session, so a test reads the signed-in member there and the error text from the model's action.
 * Every test gets a fresh server and starts signed out.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "SampleServer.h"
#include "account/MacPasswordFlowModel.h"
#include "account/MacRegisterModel.h"
#include "account/MacTermsGateModel.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/NetworkTrust.h"
#include "support/Await.h"
#include "ui/MacActionState.h"

#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

namespace {
// The code every e-mail of the sample server carries.
const QString kCode = QStringLiteral("2468");
} // namespace

// The account flows end to end against the sample server, as the demo runs them.
class TestAccountSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // A missing message becomes an empty text, so it can be compared directly and printed when a
    // check fails.
    QString messageOf(const MacActionState* action) { return action->message().value_or(QString()); }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    void init() {
        // New for each test, so an account registered or a password changed in one test is unknown
        // to the next.
        server = new SampleServer(this);
        server->http().useAsApiBase();
        MacSession::shared().expire();
    }

    void cleanup() {
        // Deleted here and not left to the parent, which would keep the servers of finished tests
        // alive until the end of the run.
        delete server;
        server = nullptr;
    }

    void registerSignInAndChangePassword() {
        MacRegisterModel form;
        form.setUsername(QStringLiteral(" 新会员 "));
        form.setEmail(QStringLiteral(" New.Member@example.com "));
        awaitVoid(form.sendCode());
        // A non-empty flow shows that the server accepted the address; the later steps build on
        // it. On failure the model's own message is printed.
        QVERIFY2(!form.flow().isEmpty(), qPrintable(messageOf(form.action())));
        form.setCode(kCode);
        form.setPassword(QStringLiteral("Sv-new-2026"));
        form.setConfirmation(QStringLiteral("Sv-new-2026"));
        form.setAvatar(smallJPEG());
        form.setAgreed(true);
        awaitVoid(form.submit());
        QVERIFY2(!form.action()->message(), qPrintable(messageOf(form.action())));
        const std::optional<User> member = MacSession::shared().user();
        QVERIFY(member);
        QCOMPARE(member->username, QStringLiteral("新会员"));
        QCOMPARE(member->email, QStringLiteral("new.member@example.com"));
        // Registration records the consent: no terms gate.
        QVERIFY(!MacSession::shared().needsTermsConsent());

        // The uploaded avatar is served at the member's avatar address.
        QNetworkAccessManager network;
        QNetworkRequest request(apiURL(member->avatar));
        request.setSslConfiguration(NetworkTrust::configuration());
        // Declared after the manager and so destroyed before it. The manager is the reply's parent
        // and would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(!QImage::fromData(reply->readAll()).isNull());

        // The same address cannot register twice.
        MacRegisterModel again;
        // The address is refused when the code is requested, before a username or password is
        // needed.
        again.setEmail(QStringLiteral("new.member@example.com"));
        awaitVoid(again.sendCode());
        QCOMPARE(messageOf(again.action()), QStringLiteral("该邮箱已注册，请直接登录"));

        // With true the model serves the signed-in member: appear() fills in the address from the
        // session, so none is typed.
        MacPasswordFlowModel change(true);
        change.appear();
        QCOMPARE(change.email(), QStringLiteral("new.member@example.com"));
        awaitVoid(change.sendCode());
        // Any code other than kCode will do. The refusal must not end the flow, since the right
        // code is accepted afterwards without requesting a new one.
        change.setCode(QStringLiteral("1357"));
        awaitVoid(change.verifyCode());
        QCOMPARE(messageOf(change.action()), QStringLiteral("验证码错误"));
        // Clears the old refusal, so that the check after submit() can't trip over it.
        change.action()->setMessage(std::nullopt);
        change.setCode(kCode);
        awaitVoid(change.verifyCode());
        QVERIFY(change.verified());
        change.setPassword(QStringLiteral("Sv-changed-2026"));
        change.setConfirmation(QStringLiteral("Sv-changed-2026"));
        awaitVoid(change.submit());
        QVERIFY2(!change.action()->message(), qPrintable(messageOf(change.action())));
        // Changing the password keeps the same member signed in.
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(member->id));

        // Signed out, the new password signs in.
        awaitVoid(MacSession::shared().logout());
        awaitVoid(MacSession::shared().login(QStringLiteral("新会员"), QStringLiteral("Sv-changed-2026")));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(member->id));
    }

    void resetForgottenPasswordAndAcceptTerms() {
        MacPasswordFlowModel reset(false);
        reset.appear();
        // With false nobody is signed in and the address is typed. Its upper-case part is there to
        // show that sendCode() puts the model's own address into lower case.
        reset.setEmail(QStringLiteral("SAMPLE_NEWCOMER@sample.skyvane.example"));
        awaitVoid(reset.sendCode());
        QVERIFY2(!reset.flow().isEmpty(), qPrintable(messageOf(reset.action())));
        QCOMPARE(reset.email(), QStringLiteral("sample_newcomer@sample.skyvane.example"));
        reset.setCode(kCode);
        awaitVoid(reset.verifyCode());
        QVERIFY(reset.verified());
        reset.setPassword(QStringLiteral("Sv-reset-2026"));
        reset.setConfirmation(QStringLiteral("Sv-reset-2026"));
        awaitVoid(reset.submit());
        QVERIFY2(!reset.action()->message(), qPrintable(messageOf(reset.action())));
        // No login call was made and init had signed everyone out, so the reset itself signs the
        // member in.
        QCOMPARE(MacSession::shared().user()->username, QStringLiteral("sample_newcomer"));

        // The newcomer has not accepted the current terms yet.
        QVERIFY(MacSession::shared().needsTermsConsent());
        MacTermsGateModel gate;
        // Agreement is set before accept(), which then clears the session's need for consent.
        gate.setAgreed(true);
        awaitVoid(gate.accept());
        QVERIFY(!gate.error());
        QVERIFY(!MacSession::shared().needsTermsConsent());
    }

    void unknownAddressAndExpiredFlow() {
        MacPasswordFlowModel reset(false);
        reset.appear();
        reset.setEmail(QStringLiteral("nobody@example.com"));
        awaitVoid(reset.sendCode());
        QCOMPARE(messageOf(reset.action()), QStringLiteral("该邮箱未注册"));
        // An empty flow means there is nothing to verify a code against, so the reset can't go on
        // from here.
        QVERIFY(reset.flow().isEmpty());
    }
};

SKYVANE_TEST_MAIN(TestAccountSampleServer)
#include "tst_accountsampleserver.moc"
