/*
 * Exercises the sign-in form against a fake server: when its button is enabled, what it posts, how
 * it shows progress and errors, and the register and password sheets it opens. The form keeps no
 * sign-in state of its own, as busy flag, error and user come from the one shared MacSession. Each
 * test therefore starts by expiring the session and clearing the recorded requests. Replies are
 * queued before the click or key signal that triggers the request, and results are awaited through
 * the event loop.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/MacLegalDocuments.h"
#include "account/MacLoginView.h"
#include "account/MacPasswordFlow.h"
#include "account/MacRegisterView.h"
#include "account/MacSheet.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {
const QString kLogin = QStringLiteral("api/mobile/login.php");

// Gives null when no child has both this type and this name. controlsExist checks for that, and
// the other tests use the result directly.
template <class T> T* child(const QWidget& view, const char* name) {
    return view.findChild<T*>(QString::fromLatin1(name));
}
} // namespace

class TestLoginView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // The in-memory credential store goes in before any test signs in, so the tokens used here
    // stay out of the system's real store.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // The session outlives each test, so a sign-in or an error from the one before would show up
    // in the next form. The request list is emptied because submitSignsInThroughTheSession counts
    // on exactly one entry.
    void init() {
        MacSession::shared().expire();
        server->clearRequests();
    }

    void controlsExist() {
        MacLoginView view;
        for (const char* name : {"loginAccount", "loginPassword"})
            QVERIFY2(child<QLineEdit>(view, name), name);
        for (const char* name : {"loginButton", "loginRegister", "loginForgot"})
            QVERIFY2(child<QPushButton>(view, name), name);
        for (const char* name : {"loginLogo", "loginIntro", "loginError"})
            QVERIFY2(child<QLabel>(view, name), name);
        QVERIFY(child<QProgressBar>(view, "loginProgress"));
        QCOMPARE(child<QLineEdit>(view, "loginAccount")->placeholderText(), QStringLiteral("账号/邮箱"));
        QCOMPARE(child<QLineEdit>(view, "loginPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLabel>(view, "loginLogo")->accessibleName(), QStringLiteral("SkyvaneID"));
        QVERIFY(!child<QLabel>(view, "loginLogo")->pixmap().isNull());
        QCOMPARE(child<QPushButton>(view, "loginButton")->text(), QStringLiteral("登录"));
    }

    // The account name is judged after trimming, the password as typed: blanks and a newline do
    // not count as a name, but three spaces are a password.
    void signInEnabled_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both empty") << QString() << QString() << false;
        QTest::newRow("login of spaces") << QStringLiteral(" \n ") << QStringLiteral("secret") << false;
        QTest::newRow("no password") << QStringLiteral("kai") << QString() << false;
        QTest::newRow("spaces around name") << QStringLiteral("  kai  ") << QStringLiteral("secret") << true;
        QTest::newRow("password of spaces") << QStringLiteral("kai") << QStringLiteral("   ") << true;
    }
    void signInEnabled() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        MacLoginView view;
        child<QLineEdit>(view, "loginAccount")->setText(login);
        child<QLineEdit>(view, "loginPassword")->setText(password);
        QCOMPARE(child<QPushButton>(view, "loginButton")->isEnabled(), enabled);
    }

    void submitSignsInThroughTheSession() {
        MacLoginView view;
        view.show();
        child<QLineEdit>(view, "loginAccount")->setText(QStringLiteral("  sample_user "));
        child<QLineEdit>(view, "loginPassword")->setText(QStringLiteral("  pw  "));
        ScriptedReply reply = ScriptedReply::json(loginReply(5, "tok-5"));
        // The delay holds the sign-in open long enough for the checks on the busy state below.
        // With an immediate reply it could be over before they run.
        reply.delayMs = 150;
        server->enqueueReply("POST", kLogin, reply);
        child<QPushButton>(view, "loginButton")->click();
        QVERIFY(MacSession::shared().busy());
        QVERIFY(child<QProgressBar>(view, "loginProgress")->isVisible());
        QVERIFY(!child<QPushButton>(view, "loginButton")->isEnabled());
        // The sheets can still be opened while the sign-in runs.
        QVERIFY(child<QPushButton>(view, "loginRegister")->isEnabled());
        QVERIFY(child<QPushButton>(view, "loginForgot")->isEnabled());
        QTRY_COMPARE(MacSession::shared().userID(), std::optional<qint64>(5));
        QCOMPARE(server->requests().size(), 1);
        const QByteArray body = server->requests().first().body;
        // Comparing the start of the body fixes three things at once: the order of the first
        // members, the name without its surrounding spaces, and the password with its spaces kept.
        QVERIFY2(body.startsWith("{\"login\":\"sample_user\",\"password\":\"  pw  \","), body.constData());
        QVERIFY(body.contains("\"device_id\":\"" + installationIdentifier().toUtf8() + '"'));
        QVERIFY(!child<QProgressBar>(view, "loginProgress")->isVisible());
    }

    // Only the first form submits. The second shows the same message because the error lives in
    // the session and both forms display it.
    void failureShowsTheSessionsErrorInEveryForm() {
        MacLoginView first;
        MacLoginView second;
        first.show();
        second.show();
        child<QLineEdit>(first, "loginAccount")->setText(QStringLiteral("kai"));
        child<QLineEdit>(first, "loginPassword")->setText(QStringLiteral("wrong"));
        server->enqueueReply("POST", kLogin,
                             ScriptedReply::json("{\"success\":false,\"message\":\"账号或密码错误\"}"));
        // Return in the password field has to submit just as the button does, so the signal is
        // emitted here in place of a click.
        child<QLineEdit>(first, "loginPassword")->returnPressed();
        QTRY_VERIFY(!MacSession::shared().busy());
        for (const MacLoginView* view : {&first, &second}) {
            auto* error = child<QLabel>(*view, "loginError");
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), QStringLiteral("账号或密码错误"));
            QCOMPARE(error->textFormat(), Qt::PlainText);
        }
        // What was typed stays.
        QCOMPARE(child<QLineEdit>(first, "loginAccount")->text(), QStringLiteral("kai"));
        QCOMPARE(child<QLineEdit>(first, "loginPassword")->text(), QStringLiteral("wrong"));
    }

    // Closes sheets in three ways, by their button, by close() and by reject(), and expects the
    // view to forget the sheet each time. The accessors return null while no sheet is open, which
    // is how opening and closing are told apart.
    void sheetsOpenAndClose() {
        MacLoginView view;
        view.show();
        QVERIFY(!view.registerSheet());
        child<QPushButton>(view, "loginRegister")->click();
        QVERIFY(view.registerSheet());
        QVERIFY(qobject_cast<MacRegisterView*>(view.registerSheet()->content()));
        QCOMPARE(view.registerSheet()->windowTitle(), QStringLiteral("注册"));
        QCOMPARE(view.registerSheet()->closeButton()->text(), QStringLiteral("关闭"));
        view.registerSheet()->closeButton()->click();
        // The sheet may only go away once the event loop runs again, so this waits and does not
        // check at once.
        QTRY_VERIFY(!view.registerSheet());

        child<QPushButton>(view, "loginForgot")->click();
        QVERIFY(view.forgotSheet());
        auto* flow = qobject_cast<MacPasswordFlow*>(view.forgotSheet()->content());
        QVERIFY(flow);
        QCOMPARE(view.forgotSheet()->windowTitle(), QStringLiteral("忘记密码"));
        // With nobody signed in the address can be typed by hand.
        QVERIFY(child<QLineEdit>(*flow, "passwordEmail")->isEnabled());
        // Any other dismissal counts as closing too.
        view.forgotSheet()->close();
        QTRY_VERIFY(!view.forgotSheet());

        // A new sheet starts empty.
        child<QPushButton>(view, "loginRegister")->click();
        // This is the second register sheet of the test. Empty fields and a fresh send button show
        // that nothing was carried over from the first.
        auto* form = qobject_cast<MacRegisterView*>(view.registerSheet()->content());
        QVERIFY(child<QLineEdit>(*form, "registerUsername")->text().isEmpty());
        QCOMPARE(child<QPushButton>(*form, "registerSendCode")->text(), QStringLiteral("发送验证码"));
        QVERIFY(!child<QPushButton>(*form, "registerSubmit")->isEnabled());
        // "阅读条款" opens the whole list of documents inside the sheet, with a way back.
        QVERIFY(!form->findChild<MacLegalDocuments*>());
        child<QPushButton>(*form, "registerReadTerms")->click();
        auto* terms = form->findChild<MacLegalDocuments*>();
        QVERIFY(terms && terms->isVisible());
        // No document is open yet: the button leads to the list and not straight to one text.
        QVERIFY(!terms->openKind());
        // A document shows one back bar, its own, which leads to the list.
        auto* formBack = child<QPushButton>(*form, "registerTermsBack");
        QVERIFY(formBack->isVisible());
        // Opening a document hides the form's own back bar and returning to the list brings it
        // back, so there is one way back at each level: document to list, then list to form.
        terms->openDocument(SVNativeLegalDocumentKind::privacy);
        QVERIFY(!formBack->isVisible());
        QVERIFY(child<QPushButton>(*terms, "legalDocumentBack")->isVisible());
        child<QPushButton>(*terms, "legalDocumentBack")->click();
        QVERIFY(formBack->isVisible());
        child<QPushButton>(*form, "registerTermsBack")->click();
        // The viewer is hidden and still used through the same pointer, so it has to outlive the
        // return to the form.
        QVERIFY(!terms->isVisible());
        QVERIFY(child<QLineEdit>(*form, "registerUsername")->isVisible());
        view.registerSheet()->reject();
        QTRY_VERIFY(!view.registerSheet());
    }
};

SKYVANE_TEST_MAIN(TestLoginView)
#include "tst_loginview.moc"
