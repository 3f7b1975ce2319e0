/*
 * Walks the password model through its steps against a scripted server: send a code, verify it,
 * then submit a new password. One model serves two modes, a forgotten password without a signed-in
 * member and a change tied to the member who was signed in when it appeared. The flow string from
 * the first reply is carried into the later requests, and a successful submission adopts the login
 * in its reply. Replies are queued just before the step that uses them, and request bodies are
 * compared byte for byte. Cases also cover refused steps, and a member change while a reply is
 * under way.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacCodeCountdown.h"
#include "account/MacPasswordFlowModel.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {
const QString kResetSendCode = QStringLiteral("api/mobile/forgot_password_send_code.php");
const QString kVerify = QStringLiteral("api/mobile/forgot_password_verify.php");
const QString kReset = QStringLiteral("api/mobile/forgot_password_reset.php");
// Both modes share the sending and verifying endpoints; only the final submission differs.
const QString kChange = QStringLiteral("api/mobile/change_password.php");

// Gives only the two leading members, without braces, so that callers can wrap them and append the
// rest. The order matters because bodies are compared as bytes.
QByteArray deviceJSON() {
    return R"("device_id":")" + installationIdentifier().toUtf8() + R"(","device_name":")" + deviceName().toUtf8() + "\"";
}
} // namespace

class TestPasswordFlow : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Time stands still for the countdown, so its remaining seconds can be compared exactly.
    QDateTime now = QDateTime(QDate(2026, 10, 23), QTime(9, 0), Qt::UTC);

    std::unique_ptr<MacPasswordFlowModel> makeModel(bool changing) {
        auto model = std::make_unique<MacPasswordFlowModel>(changing);
        // The clock is set before appear(). The lambda holds this test object, which therefore has
        // to outlive the model.
        model->countdown()->setClock([this] { return now; });
        model->appear();
        return model;
    }

    // Code sent and accepted: the new-password step.
    std::unique_ptr<MacPasswordFlowModel> verifiedModel(bool changing) {
        auto model = makeModel(changing);
        model->setEmail(QStringLiteral("kai@x.example"));
        server->enqueueReply("POST", kResetSendCode, ScriptedReply::json(R"({"success":true,"flow":"F-9"})"));
        awaitVoid(model->sendCode());
        model->setCode(QStringLiteral("1234"));
        server->enqueueReply("POST", kVerify, ScriptedReply::json(R"({"success":true})"));
        awaitVoid(model->verifyCode());
        // QVERIFY returns without a value on failure and so cannot be used in a function that
        // returns a model; a failed setup ends the whole run instead.
        if (!model->verified())
            qFatal("not verified: %s", qPrintable(model->action()->message().value_or(QString())));
        model->setPassword(QStringLiteral("new-pass"));
        model->setConfirmation(QStringLiteral("new-pass"));
        // Drops the two setup requests, so that a case can check that submitting sent exactly one
        // request, or none.
        server->clearRequests();
        return model;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Each case starts signed out and signs in itself where it needs a member.
    void init() {
        MacSession::shared().expire();
        server->clearRequests();
    }

    void forgottenPasswordExactBodies() {
        auto model = makeModel(false);
        QVERIFY(model->emailEditable());
        model->setEmail(QStringLiteral("  Kai@X.example "));
        server->enqueueReply("POST", kResetSendCode,
                             ScriptedReply::json(R"({"success":true,"flow":"F-1","email":"kai@x.example","expires_in":600})"));
        awaitVoid(model->sendCode());
        QCOMPARE(server->requests().last().body, QByteArray(R"({"email":"Kai@X.example"})"));
        QCOMPARE(server->requests().last().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(model->flow(), QStringLiteral("F-1"));
        // The address the server names replaces the typed one.
        QCOMPARE(model->email(), QStringLiteral("kai@x.example"));
        QVERIFY(!model->emailEditable());
        // The wait before another code is 60 seconds and does not follow expires_in, which is 600
        // here.
        QCOMPARE(model->countdown()->remaining(), qint64(60));

        // The length is counted before trimming: " 123" has four characters and may be verified,
        // yet only "123" is sent.
        model->setCode(QStringLiteral(" 123"));
        QVERIFY(model->canVerify());
        server->enqueueReply("POST", kVerify, ScriptedReply::json(R"({"success":true,"message":"验证通过"})"));
        awaitVoid(model->verifyCode());
        QCOMPARE(server->requests().last().path, kVerify);
        QCOMPARE(server->requests().last().body, QByteArray(R"({"flow":"F-1","code":"123"})"));
        QVERIFY(model->verified());
        QVERIFY(model->code().isEmpty());

        // Being verified is not enough; the password fields are still empty.
        QVERIFY(!model->canSubmit());
        // Unlike the address and the code, passwords keep their outer spaces, as the expected body
        // below shows.
        model->setPassword(QStringLiteral(" 新密码abc "));
        model->setConfirmation(QStringLiteral(" 新密码abc "));
        QVERIFY(model->canSubmit());
        QSignalSpy finished(model.get(), &MacPasswordFlowModel::finished);
        server->enqueueReply("POST", kReset, ScriptedReply::json(loginReply(5, "tok-5")));
        awaitVoid(model->submit());
        QVERIFY(!model->action()->message());
        QCOMPARE(server->requests().last().path, kReset);
        QCOMPARE(server->requests().last().body,
                 "{" + deviceJSON() + R"(,"flow":"F-1","password":" 新密码abc ","password_confirm":" 新密码abc "})");
        // The reset doubles as a login: user and token are taken from its reply.
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(5));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-5")));
        QCOMPARE(finished.size(), 1);
        // Success wipes both passwords and the flow, so nothing is left in the model to submit
        // again.
        QVERIFY(model->password().isEmpty());
        QVERIFY(model->confirmation().isEmpty());
        QVERIFY(model->flow().isEmpty());
    }

    // In forgotten mode the account being reset need not be the one signed in: member 7 starts,
    // and the reply's member 5 takes over.
    void resetReplacesTheSignedInMember() {
        signInLocally(member(7));
        auto model = verifiedModel(false);
        server->enqueueReply("POST", kReset, ScriptedReply::json(loginReply(5, "tok-5")));
        awaitVoid(model->submit());
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(5));
    }

    void codeMustBeFourCharacters_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("three") << QStringLiteral("123") << false;
        QTest::newRow("five") << QStringLiteral("12345") << false;
        QTest::newRow("four") << QStringLiteral("1234") << true;
        QTest::newRow("leading space") << QStringLiteral(" 123") << true;
        // Characters are counted, not bytes, and they need not be digits.
        QTest::newRow("four han") << QStringLiteral("验证验证") << true;
        // Each emoji takes two UTF-16 units, so QString::size() would give 8 here; the rule has to
        // count whole characters to reach 4.
        QTest::newRow("four emoji") << QStringLiteral("😀😀😀😀") << true;
    }
    void codeMustBeFourCharacters() {
        QFETCH(QString, code);
        QFETCH(bool, enabled);
        auto model = makeModel(false);
        model->setCode(code);
        QVERIFY(!model->canVerify()); // no flow yet
        model->setEmail(QStringLiteral("kai@x.example"));
        server->enqueueReply("POST", kResetSendCode, ScriptedReply::json(R"({"success":true,"flow":"F"})"));
        awaitVoid(model->sendCode());
        // The code typed before sending is still there once the flow arrives, so only its length
        // now decides.
        QCOMPARE(model->canVerify(), enabled);
    }

    void refusedSteps_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("code, message") << kResetSendCode << QByteArray(R"({"success":false,"message":"邮箱未注册"})")
                                       << QStringLiteral("邮箱未注册");
        // Without a message from the server each step falls back to its own text; compare the
        // verifying step below.
        QTest::newRow("code, none") << kResetSendCode << QByteArray(R"({"success":false})") << QStringLiteral("发送失败");
        QTest::newRow("check, message") << kVerify << QByteArray(R"({"success":false,"message":"验证码错误"})")
                                        << QStringLiteral("验证码错误");
        QTest::newRow("check, none") << kVerify << QByteArray(R"({"success":false})") << QStringLiteral("操作失败");
        QTest::newRow("reset, message") << kReset << QByteArray(R"({"success":false,"message":"流程已过期"})")
                                        << QStringLiteral("流程已过期");
        // A reply that claims success and carries a token but no user must still fail as a login.
        QTest::newRow("reset, no user") << kReset << QByteArray(R"({"success":true,"token":"t"})")
                                        << QStringLiteral("登录失败");
    }
    void refusedSteps() {
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        auto model = makeModel(false);
        model->setEmail(QStringLiteral("kai@x.example"));
        // Earlier steps are run with accepted replies, so that the refusal meets the model in the
        // state that step needs.
        if (path != kResetSendCode) {
            server->enqueueReply("POST", kResetSendCode, ScriptedReply::json(R"({"success":true,"flow":"F"})"));
            awaitVoid(model->sendCode());
        }
        model->setCode(QStringLiteral("1234"));
        if (path == kReset) {
            server->enqueueReply("POST", kVerify, ScriptedReply::json(R"({"success":true})"));
            awaitVoid(model->verifyCode());
            model->setPassword(QStringLiteral("123456"));
            model->setConfirmation(QStringLiteral("123456"));
        }
        // Empty when sending is the refused step, "F" for the later two; a refusal must leave
        // either as it was.
        const QString flowBefore = model->flow();
        server->enqueueReply("POST", path, ScriptedReply::json(reply));
        if (path == kResetSendCode)
            awaitVoid(model->sendCode());
        else if (path == kVerify)
            awaitVoid(model->verifyCode());
        else
            awaitVoid(model->submit());
        QCOMPARE(model->action()->message(), std::optional(message));
        QCOMPARE(model->flow(), flowBefore);
        // Matters most for the reset without a user, where the token "t" must not sign anyone in.
        QVERIFY(!MacSession::shared().signedIn());
        // With no flow begun, the address can still be corrected.
        if (path == kResetSendCode)
            QVERIFY(model->emailEditable());
        if (path == kVerify) {
            // The typed code survives a refusal, so it can be edited and tried again.
            QCOMPARE(model->code(), QStringLiteral("1234"));
            QVERIFY(!model->verified());
        }
        if (path == kReset)
            QCOMPARE(model->password(), QStringLiteral("123456"));
    }

    void shortNewPasswordNotSent() {
        auto model = verifiedModel(false);
        // Both fields match, so only the length can be at fault: five characters are one short of
        // the six the message asks for. The check is local and nothing reaches the server.
        model->setPassword(QStringLiteral("12345"));
        model->setConfirmation(QStringLiteral("12345"));
        awaitVoid(model->submit());
        QCOMPARE(model->action()->message(), std::optional(QStringLiteral("两次输入的密码不一致或密码不足6位")));
        QVERIFY(server->requests().isEmpty());
    }

    void changeModeUsesTheMembersAddress() {
        signInLocally(member(7, QStringLiteral("kai@x.example")));
        auto model = makeModel(true);
        QCOMPARE(model->owner(), std::optional<qint64>(7));
        QCOMPARE(model->email(), QStringLiteral("kai@x.example"));
        QVERIFY(!model->emailEditable());
        // In change mode the address comes from the member, so setting another has no effect.
        model->setEmail(QStringLiteral("other@x.example"));
        QCOMPARE(model->email(), QStringLiteral("kai@x.example"));
        QVERIFY(model->canSendCode());

        // A member without an address can never ask for a code.
        signInLocally(member(8));
        auto without = makeModel(true);
        QVERIFY(without->email().isEmpty());
        QVERIFY(!without->canSendCode());
    }

    void changeModeExactBody() {
        signInLocally(member(7, QStringLiteral("kai@x.example")), QStringLiteral("tok-old"));
        auto model = verifiedModel(true);
        QSignalSpy finished(model.get(), &MacPasswordFlowModel::finished);
        server->enqueueReply("POST", kChange, ScriptedReply::json(loginReply(7, "tok-new")));
        awaitVoid(model->submit());
        QVERIFY(!model->action()->message());
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().last().path, kChange);
        // Change mode adds the owner's id, as a string, after the fields it shares with the reset.
        QCOMPARE(server->requests().last().body,
                 "{" + deviceJSON() +
                     R"(,"flow":"F-9","password":"new-pass","password_confirm":"new-pass","expected_user_id":"7"})");
        // The request is authorised with the old token; the one from the reply replaces it only
        // afterwards.
        QCOMPARE(server->requests().last().header("Authorization"), QByteArray("Bearer tok-old"));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-new")));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(7));
        QCOMPARE(finished.size(), 1);
    }

    void changeModeRefusesAReplyForAnotherMember() {
        signInLocally(member(7), QStringLiteral("tok-7"));
        auto model = verifiedModel(true);
        // The reply logs in member 8 while the model belongs to 7. It has to be refused before
        // anything is adopted, so that both the user and the token stay as they were.
        server->enqueueReply("POST", kChange, ScriptedReply::json(loginReply(8, "tok-8")));
        awaitVoid(model->submit());
        QCOMPARE(model->action()->message(), std::optional(QStringLiteral("登录已过期，请重新登录")));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(7));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-7")));
    }

    void changeModeOwnerGuard() {
        signInLocally(member(7));
        auto model = verifiedModel(true);
        // The spy is attached before the switch, because the signal is emitted while member 8
        // signs in.
        QSignalSpy finished(model.get(), &MacPasswordFlowModel::finished);
        signInLocally(member(8));
        // Another member took over: the view is asked to close ...
        QCOMPARE(finished.size(), 1);
        // ... and a submission that still gets through sends nothing.
        awaitVoid(model->submit());
        QCOMPARE(model->action()->message(), std::optional(QStringLiteral("登录已过期，请重新登录")));
        QVERIFY(server->requests().isEmpty());

        // Nobody signed in at all.
        MacSession::shared().expire();
        // Built without makeModel(), as this part never starts the countdown. With no member there
        // is no owner, and submitting fails with the same message as for a changed one.
        auto nobody = std::make_unique<MacPasswordFlowModel>(true);
        nobody->appear();
        nobody->setPassword(QStringLiteral("123456"));
        nobody->setConfirmation(QStringLiteral("123456"));
        awaitVoid(nobody->submit());
        QCOMPARE(nobody->action()->message(), std::optional(QStringLiteral("登录已过期，请重新登录")));
        QVERIFY(server->requests().isEmpty());
    }

    void memberChangesCloseOnlyTheChangeMode() {
        signInLocally(member(7));
        auto changing = makeModel(true);
        auto forgotten = makeModel(false);
        QSignalSpy changingDone(changing.get(), &MacPasswordFlowModel::finished);
        QSignalSpy forgottenDone(forgotten.get(), &MacPasswordFlowModel::finished);
        // The same member's record reloaded.
        User same = member(7);
        // A changed field makes the record differ while the id stays 7; the model must go by the
        // id, or saving a profile would close the view.
        same.city = QStringLiteral("上海");
        signInLocally(same);
        QCOMPARE(changingDone.size(), 0);
        // Signing out takes the owner away, which closes the change; the forgotten mode has no
        // owner and stays open.
        MacSession::shared().expire();
        QCOMPARE(changingDone.size(), 1);
        QCOMPARE(forgottenDone.size(), 0);
    }

    void staleRepliesDropped_data() {
        QTest::addColumn<bool>("changing");
        QTest::addColumn<QString>("path");
        QTest::newRow("change mode, code") << true << kResetSendCode;
        QTest::newRow("change mode, check") << true << kVerify;
        QTest::newRow("forgotten, code") << false << kResetSendCode;
        QTest::newRow("forgotten, check") << false << kVerify;
        QTest::newRow("forgotten, reset") << false << kReset;
    }
    void staleRepliesDropped() {
        QFETCH(bool, changing);
        QFETCH(QString, path);
        signInLocally(member(7, QStringLiteral("kai@x.example")));
        auto model = makeModel(changing);
        model->setEmail(QStringLiteral("kai@x.example"));
        if (path != kResetSendCode) {
            server->enqueueReply("POST", kResetSendCode, ScriptedReply::json(R"({"success":true,"flow":"F"})"));
            awaitVoid(model->sendCode());
            model->setCode(QStringLiteral("1234"));
        }
        if (path == kReset) {
            server->enqueueReply("POST", kVerify, ScriptedReply::json(R"({"success":true})"));
            awaitVoid(model->verifyCode());
            model->setPassword(QStringLiteral("123456"));
            model->setConfirmation(QStringLiteral("123456"));
        }
        // Taken before the slow step, so that the checks at the end can prove the late reply
        // changed neither.
        const QString flow = model->flow();
        const bool verified = model->verified();
        server->clearRequests();
        // The reply would leave a visible trace if it were accepted: the flow "F-late", or a login
        // as member 5 with "tok-5".
        ScriptedReply slow = ScriptedReply::json(path == kReset ? loginReply(5, "tok-5")
                                                                : QByteArray(R"({"success":true,"flow":"F-late"})"));
        slow.delayMs = 300;
        server->enqueueReply("POST", path, slow);
        // The step is started here but awaited only after the member has changed.
        auto step = path == kResetSendCode ? model->sendCode() : path == kVerify ? model->verifyCode() : model->submit();
        // Ensures the request was sent under member 7; the 300 ms delay then leaves time to switch
        // before the reply arrives.
        QVERIFY(server->waitForRequests(1));
        signInLocally(member(9), QStringLiteral("tok-9"));
        // Waits for the step to end, so that the late reply has been dealt with before the state
        // is compared.
        awaitVoid(std::move(step));
        QCOMPARE(model->flow(), flow);
        QCOMPARE(model->verified(), verified);
        // A dropped reply is silent: the new member is not shown an error for a step begun under
        // the old one.
        QVERIFY(!model->action()->message());
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(9));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-9")));
    }

    void disappearingForgetsCodeAndPasswords() {
        auto model = makeModel(false);
        model->setEmail(QStringLiteral("kai@x.example"));
        server->enqueueReply("POST", kResetSendCode, ScriptedReply::json(R"({"success":true,"flow":"F"})"));
        awaitVoid(model->sendCode());
        // Unfinished input, too short to verify or submit, must be forgotten just the same.
        model->setCode(QStringLiteral("12"));
        model->setPassword(QStringLiteral("abc"));
        model->setConfirmation(QStringLiteral("abc"));
        model->disappear();
        QVERIFY(model->code().isEmpty());
        QVERIFY(model->password().isEmpty());
        QVERIFY(model->confirmation().isEmpty());
        // The flow and address are kept, so the process can go on when the view returns.
        QCOMPARE(model->flow(), QStringLiteral("F"));
        QCOMPARE(model->email(), QStringLiteral("kai@x.example"));
        // Leaving must not reset the wait, or closing and reopening the view would allow another
        // code at once.
        QVERIFY(model->countdown()->waiting());
    }
};

SKYVANE_TEST_MAIN(TestPasswordFlow)
#include "tst_passwordflow.moc"
