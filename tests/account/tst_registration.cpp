/*
 * Takes the registration model from requesting an e-mail code to signing the new member in, with a
 * scripted server in place of the real one. A successful sendCode() yields a flow value, fixes the
 * address and starts a countdown; submit() then posts the form as multipart data and, on success,
 * replaces the session and emits finished. The countdown reads a clock the test moves by hand, so
 * no test waits a minute. Several tests delay a reply and then sign someone in or destroy the
 * model, because the outcome depends on what the session is when the reply arrives.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacCodeCountdown.h"
#include "account/MacRegisterModel.h"
#include "account/MacRegisterView.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QLabel>
#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {
const QString kRegisterSendCode = QStringLiteral("api/mobile/register_send_code.php");
const QString kRegister = QStringLiteral("api/mobile/register.php");
// The address here differs from those typed in the tests, so a model that copied it into the form
// would be noticed.
const QByteArray kFlowReply = R"({"success":true,"flow":"F-1","email":"other@x.example","expires_in":600})";
} // namespace

class TestRegistration : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // One value serves the whole run and is not reset between tests. That does no harm as long as
    // a test looks at the time passed since its own code request, not at the clock itself.
    QDateTime now = QDateTime(QDate(2026, 10, 23), QTime(9, 0), Qt::UTC);

    // The clock lambda reads the member at each call, so moving it forward takes effect at the
    // next tick.
    std::unique_ptr<MacRegisterModel> makeModel() {
        auto model = std::make_unique<MacRegisterModel>();
        model->countdown()->setClock([this] { return now; });
        return model;
    }

    // A form with a code sent and every field filled.
    std::unique_ptr<MacRegisterModel> filledModel() {
        // Starts from a model whose form can be submitted. The address has to be set before
        // sendCode(), since a successful request locks it. The name, address and code carry stray
        // spaces on purpose of the multipart test, which checks which of them are trimmed.
        auto model = makeModel();
        model->setUsername(QStringLiteral("  kai  "));
        model->setEmail(QStringLiteral(" kai@x.example "));
        server->enqueueReply("POST", kRegisterSendCode, ScriptedReply::json(kFlowReply));
        awaitVoid(model->sendCode());
        model->setCode(QStringLiteral(" 12 34 "));
        model->setPassword(QStringLiteral("密码密码密码"));
        model->setConfirmation(QStringLiteral("密码密码密码"));
        model->setAvatar(smallJPEG());
        model->setAgreed(true);
        // Forgets the code request, so that a test finds its registration as the first and sole
        // request.
        server->clearRequests();
        return model;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Leaves the session signed out, as registration normally starts; a test that needs a member
    // signs one in itself.
    void init() {
        MacSession::shared().expire();
        server->clearRequests();
    }

    void codeRequestTrimsAndStartsTheWait() {
        auto model = makeModel();
        QCOMPARE(model->countdown()->label(), QStringLiteral("发送验证码"));
        QVERIFY(!model->canSendCode()); // no e-mail yet
        model->setEmail(QStringLiteral(" kai@x.example\n"));
        QVERIFY(model->canSendCode());

        server->enqueueReply("POST", kRegisterSendCode, ScriptedReply::json(kFlowReply));
        awaitVoid(model->sendCode());
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest& sent = server->requests().first();
        // Trimming applies to the copy that is sent. The field itself keeps its space and line
        // break, as the checks below show.
        QCOMPARE(sent.body, QByteArray(R"({"email":"kai@x.example"})"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));

        QCOMPARE(model->flow(), QStringLiteral("F-1"));
        // The typed address stays as typed (the reply's "email" is not used here) and is now fixed.
        QCOMPARE(model->email(), QStringLiteral(" kai@x.example\n"));
        QVERIFY(!model->emailEditable());
        // With a code sent, the setter ignores the change. Otherwise the form could be submitted
        // with an address other than the one the code went to.
        model->setEmail(QStringLiteral("changed@x.example"));
        QCOMPARE(model->email(), QStringLiteral(" kai@x.example\n"));

        QCOMPARE(model->countdown()->label(), QStringLiteral("重新发送(60s)"));
        QVERIFY(!model->canSendCode());
        // The clock is moved first and tick() then works out what is left: 60 - 59 = 1 second,
        // still blocked. One more second brings it to 0, and the first label and the button come
        // back.
        now = now.addSecs(59);
        model->countdown()->tick();
        QCOMPARE(model->countdown()->label(), QStringLiteral("重新发送(1s)"));
        QVERIFY(!model->canSendCode());
        now = now.addSecs(1);
        model->countdown()->tick();
        QCOMPARE(model->countdown()->label(), QStringLiteral("发送验证码"));
        QVERIFY(model->canSendCode());
        QVERIFY(!model->action()->message());
    }

    void codeRequestRefused_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message")
            << QByteArray(R"({"success":false,"message":"该邮箱已注册"})") << QStringLiteral("该邮箱已注册");
        // Without a flow value the form cannot be completed, because registration sends it along.
        // So a reply that claims success but lacks it is treated like a refusal.
        QTest::newRow("no message") << QByteArray(R"({"success":false})") << QStringLiteral("发送失败");
        QTest::newRow("success without flow")
            << QByteArray(R"({"success":true})") << QStringLiteral("发送失败");
    }
    void codeRequestRefused() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        auto model = makeModel();
        model->setEmail(QStringLiteral("kai@x.example"));
        server->enqueueReply("POST", kRegisterSendCode, ScriptedReply::json(reply));
        awaitVoid(model->sendCode());
        QCOMPARE(model->action()->message(), std::optional(message));
        // A refusal starts no wait and locks nothing, so the address can be corrected and a code
        // requested again at once.
        QVERIFY(model->flow().isEmpty());
        QVERIFY(model->emailEditable());
        QVERIFY(model->canSendCode());
        QVERIFY(!model->action()->busy());
    }

    void registrationMultipartFieldByField() {
        auto model = filledModel();
        QVERIFY(model->canSubmit());
        // Taken before submitting, to compare the uploaded bytes with what the model held at that
        // moment.
        const QByteArray avatar = *model->avatar();
        QSignalSpy finished(model.get(), &MacRegisterModel::finished);
        server->enqueueReply(
            "POST", kRegister,
            ScriptedReply::json(loginReply(42, "tok-42", R"(,"app_terms_revision":"20261023")")));
        awaitVoid(model->submit());
        QVERIFY2(!model->action()->message(), qPrintable(model->action()->message().value_or(QString())));

        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest& sent = server->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, kRegister);
        QVERIFY(sent.rawQuery.isEmpty());
        const QByteArray contentType = sent.header("Content-Type");
        // The boundary is a fixed prefix plus an upper-case UUID in its usual 8-4-4-4-12 grouping.
        // It changes from request to request, so just its form can be checked.
        QVERIFY(
            QRegularExpression(
                QStringLiteral("^multipart/form-data; boundary=Skyvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                               "[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(QString::fromLatin1(contentType))
                .hasMatch());

        const QList<MultipartPart> parts = parseMultipart(sent);
        // Text fields go out sorted by name, and the avatar follows as the last part. The name is
        // trimmed, but the address and the code are sent with their spaces, unlike the address in
        // the code request. Passwords also go out as typed.
        const QList<QPair<QByteArray, QByteArray>> expected{
            {"agree_all", "1"},
            {"device_id", installationIdentifier().toUtf8()},
            {"device_name", deviceName().toUtf8()},
            {"email", " kai@x.example "},
            {"email_code", " 12 34 "},
            {"flow", "F-1"},
            {"password", "密码密码密码"},
            {"password_confirm", "密码密码密码"},
            {"terms_revision", "20261023"},
            {"username", "kai"},
        };
        QCOMPARE(parts.size(), expected.size() + 1);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(parts[i].name, expected[i].first);
            QCOMPARE(parts[i].disposition, "form-data; name=\"" + expected[i].first + "\"");
            // A text part carries no content type of its own; the avatar alone names one.
            QVERIFY(parts[i].contentType.isEmpty());
            QCOMPARE(parts[i].body, expected[i].second);
        }
        const MultipartPart& file = parts.last();
        QCOMPARE(file.disposition, QByteArray(R"(form-data; name="avatar"; filename="avatar.jpg")"));
        QCOMPARE(file.contentType, QByteArray("image/jpeg"));
        QCOMPARE(file.body, avatar);

        // Signed in as the new member; the passwords are forgotten, the rest stays; the form closes.
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(42));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-42")));
        QVERIFY(!MacSession::shared().needsTermsConsent());
        QCOMPARE(finished.size(), 1);
        // The passwords are cleared after success, while the name and code keep exactly what was
        // typed, spaces included.
        QVERIFY(model->password().isEmpty());
        QVERIFY(model->confirmation().isEmpty());
        QCOMPARE(model->username(), QStringLiteral("  kai  "));
        QCOMPARE(model->code(), QStringLiteral(" 12 34 "));
    }

    // The check before sending looks at the typed text, so three spaces pass it; trimming happens
    // later and leaves an empty value. The field is still sent rather than left out. It sits at
    // size - 2 because it is the last text field and the avatar comes after it.
    void userNameOfSpacesIsSentEmpty() {
        auto model = filledModel();
        model->setUsername(QStringLiteral("   "));
        QVERIFY(model->canSubmit());
        server->enqueueReply("POST", kRegister, ScriptedReply::json(loginReply(43, "tok-43")));
        awaitVoid(model->submit());
        const QList<MultipartPart> parts = parseMultipart(server->requests().first());
        QCOMPARE(parts[parts.size() - 2].name, QByteArray("username"));
        QCOMPARE(parts[parts.size() - 2].body, QByteArray());
    }

    // The picked avatar is decoded in the picture decoder, away from the window's thread, and shown
    // at the preview's size; bytes that are no picture show none.
    void avatarPreviewShowsThePick() {
        MacRegisterView view;
        QLabel* preview = view.findChild<QLabel*>(QStringLiteral("registerAvatarPreview"));
        QVERIFY(preview);
        view.model()->setAvatar(smallJPEG());
        // Decoding finishes on another thread and its result arrives through the event loop, so
        // the picture can be seen only by polling.
        QTRY_VERIFY(!preview->pixmap().isNull());
        // The limit applies to the longer side, in pixels of the pixmap.
        QVERIFY(std::max(preview->pixmap().width(), preview->pixmap().height()) <= 112);
        // The second pick has to take the first picture down; a decoder that simply ignored bad
        // bytes would leave the old one on show.
        view.model()->setAvatar(QByteArray("no picture"));
        QTRY_VERIFY(preview->pixmap().isNull());
        QVERIFY(preview->isHidden());
    }

    void submitNeedsAgreementAndAvatar() {
        auto model = filledModel();
        model->setAvatar(std::nullopt);
        QVERIFY(!model->canSubmit());
        // submit() is called although canSubmit() is false, to show that the model refuses by
        // itself and does not count on a disabled button.
        awaitVoid(model->submit());
        model->setAvatar(smallJPEG());
        model->setAgreed(false);
        QVERIFY(!model->canSubmit());
        awaitVoid(model->submit());
        // Ends without a word and without a request.
        QVERIFY(server->requests().isEmpty());
        QVERIFY(!model->action()->message());
        model->setAgreed(true);
        model->setCode(QString());
        QVERIFY(!model->canSubmit());
    }

    // Both rows leave the form complete, so submit() gets as far as the password check. Unlike a
    // missing avatar or agreement, a broken password rule is reported, and it is caught before
    // anything is sent.
    void passwordRulesBeforeSending_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("five characters") << QStringLiteral("12345") << QStringLiteral("12345");
        QTest::newRow("different") << QStringLiteral("1234567") << QStringLiteral("7654321");
    }
    void passwordRulesBeforeSending() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        auto model = filledModel();
        model->setPassword(password);
        model->setConfirmation(confirmation);
        awaitVoid(model->submit());
        QCOMPARE(model->action()->message(),
                 std::optional(QStringLiteral("两次输入的密码不一致或密码不足6位")));
        QVERIFY(server->requests().isEmpty());
    }

    void registrationRefused_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message")
            << QByteArray(R"({"success":false,"message":"验证码错误"})") << QStringLiteral("验证码错误");
        // The reply says success and names a user, but without a token there is no session to
        // start, so it counts as a failed login.
        QTest::newRow("no token") << QByteArray(R"({"success":true,"user":{"id":44,"username":"x"}})")
                                  << QStringLiteral("登录失败");
    }
    void registrationRefused() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        // A member is signed in beforehand, so the test can show that a refused registration
        // leaves that session as it was.
        signInLocally(member(7));
        auto model = filledModel();
        QSignalSpy finished(model.get(), &MacRegisterModel::finished);
        server->enqueueReply("POST", kRegister, ScriptedReply::json(reply));
        awaitVoid(model->submit());
        QCOMPARE(model->action()->message(), std::optional(message));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(7));
        QCOMPARE(finished.size(), 0);
        // After a refusal the passwords stay, so the user can correct the code and submit again
        // without retyping them.
        QCOMPARE(model->password(), QStringLiteral("密码密码密码"));
        QCOMPARE(model->confirmation(), QStringLiteral("密码密码密码"));
    }

    // The counterpart of the refusal: an accepted registration takes over from member 7, both in
    // the session and in the token of the shared client.
    void registrationReplacesTheSignedInMember() {
        signInLocally(member(7));
        auto model = filledModel();
        server->enqueueReply("POST", kRegister, ScriptedReply::json(loginReply(45, "tok-45")));
        awaitVoid(model->submit());
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(45));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-45")));
    }

    void registrationCompletesAfterTheFormClosed() {
        auto model = filledModel();
        ScriptedReply slow = ScriptedReply::json(loginReply(46, "tok-46"));
        slow.delayMs = 300;
        server->enqueueReply("POST", kRegister, slow);
        auto submitting = model->submit();
        QVERIFY(server->waitForRequests(1));
        // The model goes away while the reply is still up to 300 ms off. submit() must therefore
        // not touch the model after its wait without checking that it still exists, and the
        // sign-in has to work without it.
        model.reset();
        awaitVoid(std::move(submitting));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(46));
    }

    // A reply that arrives after someone else signed in is older than that sign-in: dropped.
    void staleCodeReplyDropped() {
        auto model = makeModel();
        model->setEmail(QStringLiteral("kai@x.example"));
        ScriptedReply slow = ScriptedReply::json(kFlowReply);
        slow.delayMs = 300;
        server->enqueueReply("POST", kRegisterSendCode, slow);
        auto sending = model->sendCode();
        // The sign-in must fall between the request and its reply. Waiting for the request first
        // makes sure that it was sent under the earlier session.
        QVERIFY(server->waitForRequests(1));
        signInLocally(member(9));
        awaitVoid(std::move(sending));
        QVERIFY(model->flow().isEmpty());
        QVERIFY(model->emailEditable());
        QVERIFY(!model->countdown()->waiting());
        QVERIFY(!model->action()->message());
        // The dropped reply still has to end the busy state, or the form would stay locked with no
        // message to explain it.
        QVERIFY(!model->action()->busy());
    }

    void staleRegistrationReplyDropped() {
        auto model = filledModel();
        QSignalSpy finished(model.get(), &MacRegisterModel::finished);
        ScriptedReply slow = ScriptedReply::json(loginReply(47, "tok-47"));
        slow.delayMs = 300;
        server->enqueueReply("POST", kRegister, slow);
        auto submitting = model->submit();
        QVERIFY(server->waitForRequests(1));
        // A token of its own for member 9 shows whether the late reply, which carries "tok-47",
        // replaced just the token and not the member.
        signInLocally(member(9), QStringLiteral("tok-9"));
        awaitVoid(std::move(submitting));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(9));
        QCOMPARE(APIClient::shared().token(), std::optional(QStringLiteral("tok-9")));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!model->action()->message());
    }

    void oneStepAtATime() {
        auto model = filledModel();
        ScriptedReply slow = ScriptedReply::json(loginReply(48, "tok-48"));
        slow.delayMs = 200;
        server->enqueueReply("POST", kRegister, slow);
        auto first = model->submit();
        // A QCoro task runs from the call up to its first wait, so the model is already busy here,
        // before any event is handled. That closes the gap in which a second click could start
        // another request.
        QVERIFY(model->action()->busy());
        QVERIFY(!model->canSubmit());
        QVERIFY(!model->canSendCode());
        awaitVoid(model->submit()); // refused while busy
        awaitVoid(std::move(first));
        // Counts by path after both calls have ended; a second submission would have made it 2.
        QCOMPARE(server->requestsTo(kRegister).size(), 1);
    }
};

SKYVANE_TEST_MAIN(TestRegistration)
#include "tst_registration.moc"
