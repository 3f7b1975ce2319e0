/*
 * Drives the account deletion model, and then the page on top of it, through authentication, the
 * mailed code and the final confirmation, with a fake server in place of the network. A test
 * queues the reply for a step, runs the step, then checks the recorded request and the state the
 * model is left in. The tests share one server, the process-wide session and the clock `now`.
 * init() resets the session and the recorded requests before each test but leaves `now` where the
 * last test put it, so tests move the clock by differences and do not rely on its absolute time.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/AppleIdentityProvider.h"
#include "account/MacAccountDeletion.h"
#include "account/MacAccountDeletionModel.h"
#include "account/MacCodeCountdown.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {
// The four steps in the order the password road takes them. The paths also serve as the step
// column of refusals(), which compares against them to decide how far to bring the model.
const QString kDeletionAuthenticate = QStringLiteral("api/mobile/account_delete_authenticate.php");
const QString kDeletionSendCode = QStringLiteral("api/mobile/account_delete_send_code.php");
const QString kDeletionVerifyCode = QStringLiteral("api/mobile/account_delete_verify_code.php");
const QString kDeletionConfirm = QStringLiteral("api/mobile/account_delete_confirm.php");
// Carries both the plain and the masked address, so a test that reads k***@x.example back proves
// that the masked one wins.
const QByteArray kDeletionAuthenticated =
    R"({"success":true,"flow":"F-1","email":"kai@x.example","email_masked":"k***@x.example","locked":false})";

// Answers as the test tells it; available, unlike this desktop's.
class FakeAppleProvider : public AppleIdentityProvider {
public:
    // Set this before calling signInWithApple(): the coroutine returns it as it is, without
    // waiting on anything. The fake goes to a single model through setAppleProvider(), not to the
    // shared provider.
    AppleIdentityResult result;
    bool available() const override { return true; }
    QCoro::Task<AppleIdentityResult> requestIdentityToken() override { co_return result; }
};

using DeletionCase = MacAccountDeletionModel::Case;
} // namespace

class TestAccountDeletion : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Read by the models through the lambda given to setClock(), so a test makes a minute pass by
    // assigning here instead of sleeping.
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);

    // The clock goes in before appear(), so the model has test time from the moment it opens. The
    // lambda holds `this`, so the model must not outlive the test object; init() has already
    // signed in member 5.
    std::unique_ptr<MacAccountDeletionModel> openedModel() {
        auto model = std::make_unique<MacAccountDeletionModel>();
        model->countdown()->setClock([this] { return now; });
        model->appear();
        return model;
    }

    // Through the password and the "继续" of the dialog: the code rows.
    std::unique_ptr<MacAccountDeletionModel> modelAtCode() {
        auto model = openedModel();
        model->setPassword(QStringLiteral("made-up-pass"));
        server->enqueueReply("POST", kDeletionAuthenticate, ScriptedReply::json(kDeletionAuthenticated));
        awaitVoid(model->authenticate());
        // A successful send starts the resend wait at the current `now`; the tests that begin here
        // count their 60 seconds from this point.
        server->enqueueReply("POST", kDeletionSendCode,
                             ScriptedReply::json(R"({"success":true,"flow":"F-1"})"));
        awaitVoid(model->sendCode());
        // QVERIFY returns without a value when it fails, so it cannot be used in a helper that
        // returns a model. qFatal ends the whole run instead, since a test going on from the wrong
        // case would report misleading failures.
        if (model->currentCase() != DeletionCase::Code)
            qFatal("not at the code rows");
        // Drops the two requests made on the way, so the caller's checks see just its own.
        server->clearRequests();
        return model;
    }

private Q_SLOTS:
    void initTestCase() {
        // Installed before the first sign-in, which init() performs, so the session's credentials
        // go to this backend from the start.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Runs before each test function and each data row. Expiring the session first drops whatever
    // member the last test left signed in, and the requests are cleared afterwards. Member 5 is
    // the one refusals() expects to find still signed in.
    void init() {
        AppleIdentityProvider::setShared(nullptr);
        MacSession::shared().expire();
        server->clearRequests();
        signInLocally(member(5));
    }

    // Covers the 16 combinations of the four flags, one bit for each, and states the precedence:
    // locked, then verified, then flow, then Apple. For bits = 6, verified and hasFlow are set,
    // the row is named "l0 v1 f1 a0" and Final is expected, because verified outranks an open
    // flow.
    void caseRule_data() {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("hasFlow");
        QTest::addColumn<bool>("apple");
        QTest::addColumn<int>("expected");
        for (int bits = 0; bits < 16; ++bits) {
            const bool locked = bits & 1, verified = bits & 2, hasFlow = bits & 4, apple = bits & 8;
            const DeletionCase expected = locked     ? DeletionCase::Locked
                                          : verified ? DeletionCase::Final
                                          : hasFlow  ? DeletionCase::Code
                                          : apple    ? DeletionCase::Apple
                                                     : DeletionCase::Password;
            QTest::addRow("l%d v%d f%d a%d", locked, verified, hasFlow, apple)
                << locked << verified << hasFlow << apple << int(expected);
        }
    }

    void caseRule() {
        QFETCH(bool, locked);
        QFETCH(bool, verified);
        QFETCH(bool, hasFlow);
        QFETCH(bool, apple);
        QFETCH(int, expected);
        QCOMPARE(int(MacAccountDeletionModel::caseFor(locked, verified, hasFlow, apple)), expected);
    }

    void passwordRoadSendsTheExactBodies() {
        auto model = openedModel();
        QCOMPARE(model->currentCase(), DeletionCase::Password);
        QVERIFY(!model->canAuthenticate());
        model->setPassword(QStringLiteral("made-up-pass"));
        server->enqueueReply("POST", kDeletionAuthenticate, ScriptedReply::json(kDeletionAuthenticated));
        awaitVoid(model->authenticate());
        // Compared byte for byte, so the order of the keys and the presence of both false flags
        // are part of what is checked.
        QCOMPARE(
            server->requests().last().body,
            QByteArray(R"({"password":"made-up-pass","device_verified":false,"biometric_verified":false})"));
        // The password is dropped as soon as it has been accepted; from here on the flow
        // identifies the deletion.
        QVERIFY(model->password().isEmpty());
        // Authentication alone sends no code. It raises the email dialog, and the code goes out
        // when sendCode() is called.
        QVERIFY(model->confirmEmail());
        QCOMPARE(model->email(), QStringLiteral("k***@x.example"));
        QCOMPARE(model->flow(), QStringLiteral("F-1"));

        server->enqueueReply("POST", kDeletionSendCode,
                             ScriptedReply::json(R"({"success":true,"flow":"F-1"})"));
        awaitVoid(model->sendCode());
        QCOMPARE(server->requests().last().body, QByteArray(R"({"flow":"F-1"})"));
        QVERIFY(!model->confirmEmail());
        QCOMPARE(model->currentCase(), DeletionCase::Code);

        // The typed length decides, the trimmed code is sent.
        model->setCode(QStringLiteral(" 246"));
        QVERIFY(model->canVerify());
        server->enqueueReply("POST", kDeletionVerifyCode, ScriptedReply::json(R"({"success":true})"));
        awaitVoid(model->verifyCode());
        QCOMPARE(server->requests().last().body, QByteArray(R"({"flow":"F-1","code":"246"})"));
        QCOMPARE(model->currentCase(), DeletionCase::Final);
        QVERIFY(model->code().isEmpty());

        // The spy has to exist before the confirmation, or the signal would be missed.
        QSignalSpy closing(model.get(), &MacAccountDeletionModel::closeRequested);
        model->setConfirmDelete(true);
        server->enqueueReply("POST", kDeletionConfirm,
                             ScriptedReply::json(R"({"success":true,"message":"已注销"})"));
        awaitVoid(model->confirmDeletion());
        QCOMPARE(server->requests().last().body, QByteArray(R"({"flow":"F-1"})"));
        QVERIFY(!MacSession::shared().signedIn());
        // At least one, not exactly one: a change of the signed-in member also emits this signal,
        // as replyAfterMemberSwitchChangesNothing() shows, and success signs the member out.
        QVERIFY(closing.size() >= 1);
        // The server's success text is not kept as a message, since the page is asked to close.
        QVERIFY(!model->action()->message());
        QVERIFY(!model->confirmDelete());
    }

    // Four characters as a person counts them, not four UTF-16 units.
    void codeLengthCountsCharacters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("verifiable");
        QTest::newRow("four digits") << QStringLiteral("2468") << true;
        QTest::newRow("blank counts") << QStringLiteral(" 246") << true;
        // Each of these emoji takes two UTF-16 units, so two of them make a QString of size 4. A
        // check on size() would wrongly accept this row and refuse the next, whose size is 8.
        QTest::newRow("two emoji") << QStringLiteral("👍👍") << false;
        QTest::newRow("four emoji") << QStringLiteral("👍👍👍👍") << true;
        // The escape takes exactly four hex digits, so the text is e, U+0301, 2, 4, 6: five units
        // but four characters, because the accent joins the e.
        QTest::newRow("accent combined") << QStringLiteral("e\u0301246") << true;
        QTest::newRow("five") << QStringLiteral("24680") << false;
    }
    void codeLengthCountsCharacters() {
        QFETCH(QString, typed);
        QFETCH(bool, verifiable);
        auto model = openedModel();
        model->setCode(typed);
        QCOMPARE(model->canVerify(), verifiable);
    }

    // The typed password must not reach the request: the expected body has the token in its place.
    // Success leads straight to Final without sendCode() or verifyCode(), although the reply says
    // nothing of a code, and a missing "locked" counts as not locked.
    void appleRoadSkipsTheCode() {
        auto apple = std::make_shared<FakeAppleProvider>();
        apple->result.identityToken = QByteArray("made-up-apple-token");
        auto model = openedModel();
        model->setAppleProvider(apple);
        model->setPassword(QStringLiteral("typed anyway"));
        server->enqueueReply("POST", kDeletionAuthenticate,
                             ScriptedReply::json(R"({"success":true,"flow":"F-2","email":"kai@x.example"})"));
        awaitVoid(model->signInWithApple());
        QCOMPARE(
            server->requests().last().body,
            QByteArray(
                R"({"apple_identity_token":"made-up-apple-token","device_verified":false,"biometric_verified":false})"));
        QCOMPARE(model->currentCase(), DeletionCase::Final);
        QVERIFY(!model->confirmEmail());
        // No "email_masked": the plain address is shown.
        QCOMPARE(model->email(), QStringLiteral("kai@x.example"));
    }

    // A failure text from the provider is shown as it came. With neither a failure nor a usable
    // token, the model falls back to its own sentence.
    void appleFailures_data() {
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::addColumn<std::optional<QByteArray>>("token");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << std::optional(QStringLiteral("The operation was cancelled."))
                                   << std::optional<QByteArray>()
                                   << QStringLiteral("The operation was cancelled.");
        QTest::newRow("no token") << std::optional<QString>() << std::optional<QByteArray>()
                                  << QStringLiteral("Apple 登录失败");
        // The byte 0xff cannot occur in UTF-8, so this token cannot be put into the JSON body as
        // text. The length is passed explicitly, which keeps the array at these three bytes.
        QTest::newRow("not UTF-8") << std::optional<QString>() << std::optional(QByteArray("\xff\xfe\x80", 3))
                                   << QStringLiteral("Apple 登录失败");
    }

    void appleFailures() {
        QFETCH(std::optional<QString>, failure);
        QFETCH(std::optional<QByteArray>, token);
        QFETCH(QString, message);
        auto apple = std::make_shared<FakeAppleProvider>();
        apple->result.failure = failure;
        apple->result.identityToken = token;
        auto model = openedModel();
        model->setAppleProvider(apple);
        awaitVoid(model->signInWithApple());
        QCOMPARE(model->action()->message(), std::optional(message));
        // No reply was queued, so these failures have to end before anything is sent.
        QVERIFY(server->requests().isEmpty());
    }

    // Each row names the step that is refused, the reply to it and the message expected. Where the
    // reply has no message, the expected text is the model's own fallback for that step.
    void refusals_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("authenticate, no message")
            << kDeletionAuthenticate << QByteArray(R"({"success":false})") << QStringLiteral("身份验证失败");
        QTest::newRow("authenticate, wrong password")
            << kDeletionAuthenticate << QByteArray(R"({"success":false,"message":"密码错误"})")
            << QStringLiteral("密码错误");
        // Success with a flow still counts as a refusal when the account is locked; refusals()
        // checks that F-9 is not kept.
        QTest::newRow("authenticate, locked success")
            << kDeletionAuthenticate
            << QByteArray(R"({"success":true,"flow":"F-9","locked":true,"message":"已暂停"})")
            << QStringLiteral("已暂停");
        // An empty flow would leave the later steps with nothing to send, so it is handled as a
        // failed authentication.
        QTest::newRow("authenticate, empty flow")
            << kDeletionAuthenticate << QByteArray(R"({"success":true,"flow":""})")
            << QStringLiteral("身份验证失败");
        QTest::newRow("send code") << kDeletionSendCode << QByteArray(R"({"success":false})")
                                   << QStringLiteral("验证码发送失败");
        QTest::newRow("verify code") << kDeletionVerifyCode
                                     << QByteArray(R"({"success":false,"message":"验证码错误"})")
                                     << QStringLiteral("验证码错误");
        QTest::newRow("confirm") << kDeletionConfirm << QByteArray(R"({"success":false})")
                                 << QStringLiteral("操作失败");
    }

    void refusals() {
        QFETCH(QString, step);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        // The later steps need an open flow, so their rows start at the code rows; the
        // authentication rows must start without one.
        auto model = step == kDeletionAuthenticate ? openedModel() : modelAtCode();
        server->enqueueReply("POST", step, ScriptedReply::json(reply));
        if (step == kDeletionAuthenticate) {
            model->setPassword(QStringLiteral("made-up-pass"));
            awaitVoid(model->authenticate());
            QVERIFY(model->password().isEmpty());
            QVERIFY(model->flow().isEmpty());
        } else if (step == kDeletionSendCode) {
            // The first code went out at `now`, so 30 of the 60 seconds are used up when the
            // second send is refused. Had the refusal restarted the wait, 60 would remain.
            now = now.addSecs(30);
            awaitVoid(model->sendCode());
            QCOMPARE(model->countdown()->remaining(), qint64(30)); // the wait is not restarted
        } else if (step == kDeletionVerifyCode) {
            model->setCode(QStringLiteral("1357"));
            awaitVoid(model->verifyCode());
            // A refused code stays in the field, unlike the refused password above, which is
            // cleared.
            QCOMPARE(model->code(), QStringLiteral("1357"));
        } else {
            model->setCode(QStringLiteral("2468"));
            // This reply is queued after the one for the confirmation but used before it. That
            // works because replies are matched by path, not by the order in which they were
            // queued.
            server->enqueueReply("POST", kDeletionVerifyCode, ScriptedReply::json(R"({"success":true})"));
            awaitVoid(model->verifyCode());
            awaitVoid(model->confirmDeletion());
            // A refused confirmation must leave the member signed in.
            QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(5));
        }
        QCOMPARE(model->action()->message(), std::optional(message));
    }

    void replyAfterMemberSwitchChangesNothing() {
        auto model = openedModel();
        QSignalSpy closing(model.get(), &MacAccountDeletionModel::closeRequested);
        model->setPassword(QStringLiteral("made-up-pass"));
        ScriptedReply slow = ScriptedReply::json(kDeletionAuthenticated);
        slow.delayMs = 300;
        server->enqueueReply("POST", kDeletionAuthenticate, slow);
        auto checking = model->authenticate();
        // Waits until the request has reached the server, so the switch below happens while the
        // reply is held back. Without it, the member could change before anything was sent.
        QTRY_COMPARE(server->requests().size(), 1);
        signInLocally(member(8));
        // Checked before the late reply is awaited, so it is the switch itself that asks the page
        // to close.
        QCOMPARE(closing.size(), 1);
        // Lets the held-back reply arrive. It is a valid success, so an empty flow afterwards
        // shows that the model discarded it because the member had changed.
        awaitVoid(std::move(checking));
        QVERIFY(model->flow().isEmpty());
        QVERIFY(!model->confirmEmail());
        QVERIFY(!model->action()->message());
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(8));
        // A step started now fails the guard before any request.
        server->clearRequests();
        // The password is set so that an empty field cannot be the reason for the refusal. The
        // model was opened for member 5, and having member 8 signed in does not make it usable
        // again.
        model->setPassword(QStringLiteral("made-up-pass"));
        awaitVoid(model->authenticate());
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(model->action()->message(), std::optional(QStringLiteral("登录已过期，请重新登录")));
    }

    // Cancelling throws the flow away, and the case falls back to Password; dismissing the dialog,
    // tested further down, keeps the flow.
    void cancelEmptiesTheFlow() {
        auto model = openedModel();
        model->setPassword(QStringLiteral("made-up-pass"));
        server->enqueueReply("POST", kDeletionAuthenticate, ScriptedReply::json(kDeletionAuthenticated));
        awaitVoid(model->authenticate());
        QVERIFY(model->confirmEmail());
        model->cancelEmailConfirmation();
        QCOMPARE(model->currentCase(), DeletionCase::Password);
        QVERIFY(model->password().isEmpty());
        QVERIFY(!model->confirmEmail());
    }

    void resendWaitsOnTheClock() {
        auto model = modelAtCode();
        QVERIFY(!model->canResend());
        // Checks both sides of the limit: at 59 seconds the wait still holds, at 60 it is over.
        // Moving `now` triggers nothing by itself, so tick() is called to make the countdown look
        // at the clock.
        now = now.addSecs(59);
        model->countdown()->tick();
        QVERIFY(!model->canResend());
        now = now.addSecs(1);
        model->countdown()->tick();
        QVERIFY(model->canResend());
    }

    void dismissedDialogLeavesResendFree() {
        auto model = openedModel();
        model->setPassword(QStringLiteral("made-up-pass"));
        server->enqueueReply("POST", kDeletionAuthenticate, ScriptedReply::json(kDeletionAuthenticated));
        awaitVoid(model->authenticate());
        // Dismissing keeps the flow, so the code rows appear although no code was sent. No wait
        // has started either, and resending is the way to get a first code.
        model->dismissEmailConfirmation();
        QCOMPARE(model->currentCase(), DeletionCase::Code);
        QVERIFY(model->canResend());
    }

    void disappearingForgetsTheSecrets() {
        auto model = modelAtCode();
        // An unfinished code, so that the check covers what was typed and not yet sent.
        model->setCode(QStringLiteral("24"));
        model->setPassword(QStringLiteral("x"));
        model->disappear();
        QVERIFY(model->flow().isEmpty());
        QVERIFY(model->code().isEmpty());
        QVERIFY(model->password().isEmpty());
    }

    void pageShowsTheCaseAndEnablesByCodeLength() {
        MacAccountDeletion page;
        // The page makes its own model, so the test clock is handed over here, before show(), in
        // the same order as in openedModel().
        page.model()->countdown()->setClock([this] { return now; });
        page.show();
        QCOMPARE(page.shownCase(), QStringLiteral("password"));
        auto* authenticate = page.findChild<QPushButton*>(QStringLiteral("deletionAuthenticate"));
        QVERIFY(!authenticate->isEnabled());
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("deletionPassword")),
                         QStringLiteral("made-up"));
        QVERIFY(authenticate->isEnabled());

        server->enqueueReply("POST", kDeletionAuthenticate, ScriptedReply::json(kDeletionAuthenticated));
        authenticate->click();
        // A click gives the test no task to await, so the QTRY macros keep the event loop running
        // until the reply has been handled.
        QTRY_VERIFY(page.findChild<QWidget*>(QStringLiteral("deletionEmailDialog")));
        QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("deletionPassword"))->text(), QString());
        // No "flow" in this reply: the one from authentication stays in force, otherwise the page
        // could not reach the code rows.
        server->enqueueReply("POST", kDeletionSendCode, ScriptedReply::json(R"({"success":true})"));
        page.findChild<QPushButton*>(QStringLiteral("deletionEmailContinue"))->click();
        QTRY_COMPARE(page.shownCase(), QStringLiteral("code"));
        // Waits for the request to finish, so that the disabled resend button below reflects the
        // running wait and not a busy action.
        QTRY_VERIFY(!page.model()->action()->busy());
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("deletionCodePrompt"))->text(),
                 QStringLiteral("请输入发送到 k***@x.example 的 4 位验证码"));
        QVERIFY(!page.findChild<QPushButton*>(QStringLiteral("deletionResend"))->isEnabled());

        auto* code = page.findChild<QLineEdit*>(QStringLiteral("deletionCode"));
        auto* verify = page.findChild<QPushButton*>(QStringLiteral("deletionVerify"));
        // One character too few and one too many. The field must accept the fifth character: if it
        // stopped at four, "24680" would become "2468" and enable the button.
        for (const QString& typed : {QStringLiteral("246"), QStringLiteral("24680")}) {
            code->clear();
            QTest::keyClicks(code, typed);
            QVERIFY2(!verify->isEnabled(), qPrintable(typed));
        }
        code->clear();
        QTest::keyClicks(code, QStringLiteral("2468"));
        QVERIFY(verify->isEnabled());
    }

    void pageShowsLockAndApple() {
        User locked = member(5);
        // Both flags are set on purpose: the lock has to win over the Apple case, as in
        // caseRule().
        locked.accountDeleteLocked = true;
        locked.usesAppleSignIn = true;
        signInLocally(locked);
        MacAccountDeletion page;
        page.show();
        QCOMPARE(page.shownCase(), QStringLiteral("locked"));
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("deletionLockedText"))->text(),
                 QStringLiteral("注销功能已暂停，请稍后再试"));
        // An empty lock message from the server is shown as it is.
        locked.accountDeleteLockedMessage = QString();
        // Signing in the same member again replaces the stored user, and appear() makes the open
        // page read it. An empty message differs from one that was not set, which gave the default
        // sentence above.
        signInLocally(locked);
        page.model()->appear();
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("deletionLockedText"))->text(), QString());

        User apple = member(6);
        apple.usesAppleSignIn = true;
        signInLocally(apple);
        // A fresh page, since the first one was opened for member 5.
        MacAccountDeletion applePage;
        applePage.show();
        QCOMPARE(applePage.shownCase(), QStringLiteral("apple"));
        // init() left no shared provider and this page is given none, so the Apple case is shown
        // with its button disabled and the explanation visible. isVisible() is true only once the
        // page itself has been shown, hence show() above.
        QVERIFY(!applePage.findChild<QPushButton*>(QStringLiteral("deletionApple"))->isEnabled());
        QVERIFY(applePage.findChild<QLabel*>(QStringLiteral("deletionAppleUnavailable"))->isVisible());
    }
};

SKYVANE_TEST_MAIN(TestAccountDeletion)
#include "tst_accountdeletion.moc"
