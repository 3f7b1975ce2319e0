/*
 * Checks how another app's sign-in request is shown in a sheet, confirmed with the server and
 * answered by opening a callback address. showHangarlySheet() attaches a request to a window, and
 * that window's MacHangarlyHandoff then gives access to the request, the sheet and the action
 * message. Confirming asks the fake server for a code; confirming and cancelling both end at the
 * shared URLOpener, replaced here by one that records addresses. init() makes a new window, clears
 * both recorders and signs in member 7 before each row, and cleanup() takes the window down before
 * signing out.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "app/DesktopURLOpener.h"
#include "app/MacHangarlyHandoff.h"
#include "app/MacHangarlySheet.h"
#include "app/URLOpener.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kHandoffPath = QStringLiteral("api/mobile/app_handoff_auth.php");
// Holds only characters that need no escaping in a query, so the expected addresses can be built
// by plain joining.
const QString kState = QStringLiteral("Zx9_state-0123456789abcdefghijklmnop");
const QString kChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
const QString kStateCallback = QStringLiteral("hangarly://auth/callback?state=") + kState;

// Records every address it is handed and answers as told.
class FakeOpener : public URLOpener {
public:
    // Never suspends, so the address is recorded before the caller gets its task back. cancel()
    // relies on this when it checks the list right after the click.
    QCoro::Task<bool> open(QUrl url) override {
        // Fully encoded, so that an escape such as %26 stays visible in the comparison instead of
        // turning back into "&".
        opened.append(url.toString(QUrl::FullyEncoded));
        co_return answer;
    }
    QStringList opened;
    // False plays a desktop on which no program takes the address.
    bool answer = true;
};

// A positive age moves the creation time into the past: 600 gives a request made ten minutes ago.
MacHangarlyRequest makeRequest(int ageSeconds = 0) {
    MacHangarlyRequest request;
    request.state = kState;
    request.challenge = kChallenge;
    request.created = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    return request;
}

// The query items as Hangarly reads them back: split at "&" and "=", percent-decoded, "+" kept.
QList<QPair<QString, QString>> readBack(const QUrl& url) {
    QList<QPair<QString, QString>> items;
    // A fully encoded query is plain ASCII, so the Latin-1 conversion loses nothing.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // Decoding comes after splitting, so an escaped "&" or "=" inside a value cannot be taken
        // for a separator.
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1)))});
    }
    return items;
}

} // namespace

class TestMacHangarlyHandoff : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared with URLOpener: the code under test opens addresses through the same object whose
    // list the tests read.
    std::shared_ptr<FakeOpener> opener;
    QWidget* window = nullptr;

    // Looked up anew on each call, because init() replaces the window. The tests call it only
    // after showHangarlySheet() has attached a request.
    MacHangarlyHandoff* handoff() const { return MacHangarlyHandoff::find(window); }

    // Runs the confirmation to its end. QFAIL returns from this helper only: the calling test is
    // marked as failed but goes on with its next line.
    void authorize() {
        if (awaitVoid(handoff()->authorizeHangarly()))
            QFAIL("the action leaked an exception");
    }

    // No message and an empty message both read as an empty string, so comparing with QString()
    // means that nothing is shown.
    QString message() const {
        const auto& text = handoff()->action()->message();
        return text.value_or(QString());
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
        opener = std::make_shared<FakeOpener>();
        // From here on the handoff's callbacks end in the fake. desktopOpenerAsksForAHandler()
        // builds its own real opener and does not go through the shared one.
        URLOpener::setShared(opener);
    }

    void init() {
        window = new QWidget();
        window->resize(900, 700);
        // The window has to be shown, since isVisible() on a sheet or label is true only when its
        // parents are visible too.
        window->show();
        // The opener and the server live as long as the test class, so their records must be
        // emptied or a row would count the requests of the one before.
        opener->opened.clear();
        opener->answer = true;
        server->clearRequests();
        signIn(member(7, QStringLiteral("user")));
    }

    void cleanup() {
        delete window;
        window = nullptr;
        // Finishes pending deleteLater() calls while the member is still signed in, so no leftover
        // sheet is there to react to signOut().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        signOut();
    }

    void callbackAddress_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("code"); // empty: the refusal
        QTest::addColumn<QString>("address");
        QTest::newRow("code") << kState << QStringLiteral("c0de-XYZ_1")
                              << kStateCallback + QStringLiteral("&code=c0de-XYZ_1");
        QTest::newRow("refusal") << kState << QString()
                                 << kStateCallback + QStringLiteral("&error=access_denied");
        // The state tries to bring its own items: "&" becomes %26, "=" becomes %3D and "#" becomes
        // %23, so the whole text stays one value and the only real second item is the error.
        QTest::newRow("state cannot add items")
            << QStringLiteral("s&code=stolen&error=x#frag") << QString()
            << QStringLiteral(
                   "hangarly://auth/callback?state=s%26code%3Dstolen%26error%3Dx%23frag&error=access_denied");
        // A "%" already in the state is escaped again, so "%20" becomes "%2520" while a real blank
        // becomes "%20". "+" becomes "%2B", as a reader might otherwise take it for a blank; "/"
        // and "?" may stand in a query as they are.
        QTest::newRow("plus, percent, blank, other scripts")
            << QStringLiteral("a+b%20c d/中?") << QStringLiteral("x+y=z")
            << QStringLiteral("hangarly://auth/callback?state=a%2Bb%2520c%20d/%E4%B8%AD?&code=x%2By%3Dz");
    }

    void callbackAddress() {
        QFETCH(QString, state);
        QFETCH(QString, code);
        QFETCH(QString, address);
        // An empty column becomes nullopt, which asks callbackURL() for the refusal form with
        // error=access_denied.
        const std::optional<QString> given = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        const std::optional<QUrl> url = MacHangarlyHandoff::callbackURL(state, given);
        // The result is optional, so it is checked before the lines below dereference it.
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded), address);
        QCOMPARE(url->scheme(), QStringLiteral("hangarly"));
        QCOMPARE(url->host(), QStringLiteral("auth"));
        QCOMPARE(url->path(), QStringLiteral("/callback"));
        // Hangarly reads back exactly two items, the state unchanged.
        const auto items = readBack(*url);
        // Exactly two items also keeps the indexes below in range.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0], (QPair<QString, QString>(QStringLiteral("state"), state)));
        if (given)
            QCOMPARE(items[1], (QPair<QString, QString>(QStringLiteral("code"), code)));
        else
            QCOMPARE(items[1],
                     (QPair<QString, QString>(QStringLiteral("error"), QStringLiteral("access_denied"))));
    }

    // Only "success": true with a non-empty text code completes the handoff. Every other row
    // leaves the request pending and the sheet open with a message, so the member can try again.
    void confirm_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<bool>("pending");
        const QStringList none;
        QTest::newRow("success") << QByteArray(R"({"success":true,"code":"c0de-XYZ_1"})") << 0 << 1
                                 << QStringList{kStateCallback + QStringLiteral("&code=c0de-XYZ_1")}
                                 << QString() << false;
        QTest::newRow("599 s old is sent")
            << QByteArray(R"({"success":true,"code":"abc"})") << 599 << 1
            << QStringList{kStateCallback + QStringLiteral("&code=abc")} << QString() << false;
        // The limit is 600 seconds: a request 599 seconds old is still sent, while this one is
        // turned down before anything reaches the server, hence 0 requests.
        QTest::newRow("600 s old has expired") << QByteArray(R"({"success":true,"code":"abc"})") << 600 << 0
                                               << none << QStringLiteral("登录请求已过期，请重试") << true;
        QTest::newRow("refused with a message") << QByteArray(R"({"success":false,"message":"账号受限"})")
                                                << 0 << 1 << none << QStringLiteral("账号受限") << true;
        QTest::newRow("refused without one") << QByteArray(R"({"success":false,"message":null})") << 0 << 1
                                             << none << QStringLiteral("授权失败") << true;
        QTest::newRow("success without a code")
            << QByteArray(R"({"success":true})") << 0 << 1 << none << QStringLiteral("授权失败") << true;
        QTest::newRow("success with an empty code") << QByteArray(R"({"success":true,"code":""})") << 0 << 1
                                                    << none << QStringLiteral("授权失败") << true;
        // A message from the server wins over the built-in text, even when the reply claims
        // success.
        QTest::newRow("empty code, the server's message")
            << QByteArray(R"({"success":true,"code":"","message":"请稍后再试"})") << 0 << 1 << none
            << QStringLiteral("请稍后再试") << true;
        // A missing "success" or a code that is a number is not read as a refusal: the reply
        // counts as malformed and gets its own message.
        QTest::newRow("no success is a decoding failure")
            << QByteArray(R"({"code":"abc"})") << 0 << 1 << none
            << QStringLiteral("服务器返回异常页面，请稍后重试") << true;
        QTest::newRow("code of the wrong kind")
            << QByteArray(R"({"success":true,"code":5})") << 0 << 1 << none
            << QStringLiteral("服务器返回异常页面，请稍后重试") << true;
    }

    void confirm() {
        QFETCH(QByteArray, reply);
        QFETCH(int, age);
        QFETCH(int, requests);
        QFETCH(QStringList, addresses);
        QFETCH(QString, expectedMessage);
        QFETCH(bool, pending);
        server->setReply("POST", kHandoffPath, ScriptedReply::json(reply));
        showHangarlySheet(window, makeRequest(age));
        // The sheet may be deleted once the handoff is done; the QPointer then turns null instead
        // of dangling.
        QPointer<MacHangarlySheet> sheet = handoff()->sheet();
        QVERIFY(sheet && sheet->isVisible());

        authorize();
        QCOMPARE(server->requestsTo(kHandoffPath).size(), requests);
        QCOMPARE(opener->opened, addresses);
        QCOMPARE(message(), expectedMessage);
        QCOMPARE(handoff()->request().has_value(), pending);
        // Runs a deleteLater() of the sheet, if there is one, before its state is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The sheet must be on screen exactly as long as the request is pending. Being deleted and
        // being hidden both count as closed.
        QCOMPARE(!sheet.isNull() && sheet->isVisible(), pending);
        // The label is read only while the request is pending, since after a success the sheet may
        // no longer exist.
        if (pending && !expectedMessage.isEmpty()) {
            QVERIFY(sheet->messageLabel()->isVisible());
            QCOMPARE(sheet->messageLabel()->text(), expectedMessage);
        }
    }

    void requestBody() {
        server->setReply("POST", kHandoffPath, ScriptedReply::json(R"({"success":true,"code":"abc"})"));
        showHangarlySheet(window, makeRequest());
        authorize();
        const QList<RecordedRequest> sent = server->requestsTo(kHandoffPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // The token belongs to member 7, whom init() signed in.
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer token-7"));
        // ordered_json keeps the keys in the order they were sent, so comparing the two dumps
        // fixes the order of the fields as well as their values.
        const auto body = nlohmann::ordered_json::parse(sent[0].body.toStdString());
        const auto expected = nlohmann::ordered_json{{"action", "authorize"},
                                                     {"client_id", "hangarly_ios"},
                                                     {"code_challenge", kChallenge.toStdString()}};
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(expected.dump()));
    }

    void cancel_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }

    // Signed out, the sheet shows the sign-in form with a cancel button of its own. Both buttons
    // must answer the other app with access_denied and send nothing to the server.
    void cancel() {
        QFETCH(bool, signedIn);
        if (!signedIn)
            signOut();
        showHangarlySheet(window, makeRequest());
        QPointer<MacHangarlySheet> sheet = handoff()->sheet();
        QCOMPARE(sheet->showsLogin(), !signedIn);
        QPushButton* button = signedIn ? sheet->cancelButton() : sheet->loginCancelButton();
        QVERIFY(button && button->isEnabled());
        button->click();
        QCOMPARE(opener->opened, QStringList{kStateCallback + QStringLiteral("&error=access_denied")});
        QVERIFY(!handoff()->request());
        QVERIFY(server->requestsTo(kHandoffPath).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sheet.isNull() || !sheet->isVisible());
    }

    void hangarlyMissing() {
        // Hangarly is not installed: the sheet still closes and the window's alert tells the member.
        opener->answer = false;
        server->setReply("POST", kHandoffPath, ScriptedReply::json(R"({"success":true,"code":"abc"})"));
        showHangarlySheet(window, makeRequest());
        QPointer<MacHangarlySheet> sheet = handoff()->sheet();
        authorize();
        QCOMPARE(opener->opened.size(), 1);
        // The request is gone although the address could not be opened, so a retry has to start
        // from the other app, as the alert says.
        QVERIFY(!handoff()->request());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sheet.isNull() || !sheet->isVisible());
        const QString text = QStringLiteral("未能返回 Hangarly，请手动打开 Hangarly 后重试。");
        QCOMPARE(message(), text);
        auto* alert = window->findChild<QMessageBox*>(QStringLiteral("actionAlert"));
        QVERIFY(alert);
        // The alert may appear only after the event loop has run, hence the retry.
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), text);
    }

    void memberChangedMeanwhile() {
        server->setReply("POST", kHandoffPath, [] {
            ScriptedReply reply = ScriptedReply::json(R"({"success":true,"code":"abc"})");
            // The delay keeps the reply back long enough for the session to change while the
            // request is under way.
            reply.delayMs = 300;
            return reply;
        }());
        showHangarlySheet(window, makeRequest());
        // A QCoro task starts running at once, so the request is already on its way while the test
        // goes on and changes the member.
        auto running = handoff()->authorizeHangarly();
        // Waits until the server has the request, so the change of member falls between sending
        // and reply.
        QVERIFY(server->waitForRequest("POST", kHandoffPath));
        signOut();
        signIn(member(8, QStringLiteral("user")));
        if (awaitVoid(std::move(running)))
            QFAIL("the action leaked an exception");
        // The code was issued for member 7 and must not be delivered once member 8 is signed in.
        // Nothing is reported either; the request stays open and the sheet now names the new
        // member.
        QVERIFY(opener->opened.isEmpty());
        QCOMPARE(message(), QString());
        QVERIFY(handoff()->request());
        QVERIFY(handoff()->sheet()->isVisible());
        QCOMPARE(handoff()->sheet()->usernameLabel()->text(), QStringLiteral("member8"));
    }

    void sheetFollowsTheSession() {
        signOut();
        showHangarlySheet(window, makeRequest());
        // A plain pointer is enough here: the same sheet switches between the form and the
        // confirmation and is not replaced.
        MacHangarlySheet* sheet = handoff()->sheet();
        QVERIFY(sheet->showsLogin());
        QCOMPARE(sheet->size(), QSize(520, 500));
        QCOMPARE(sheet->loginCancelButton()->text(), QStringLiteral("取消"));

        // Signing in inside the sheet brings the confirmation; the request keeps its time.
        const QDateTime created = handoff()->request()->created;
        signIn(member(7, QStringLiteral("user")));
        QVERIFY(!sheet->showsLogin());
        QCOMPARE(sheet->width(), 500);
        QCOMPARE(sheet->usernameLabel()->text(), QStringLiteral("member7"));
        QCOMPARE(sheet->confirmButton()->text(), QStringLiteral("授权登录"));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("登录 Hangarly"));
        QVERIFY(!sheet->messageLabel()->isVisible());
        // The creation time must not move on sign-in, or the member would gain extra time beyond
        // the 600 seconds.
        QCOMPARE(handoff()->request()->created, created);

        // Neither Escape nor the close box ends it.
        QTest::keyClick(sheet, Qt::Key_Escape);
        sheet->close();
        QVERIFY(sheet->isVisible());
        // Only the sheet's own buttons may end the request, so that the other app gets an answer.
        QVERIFY(handoff()->request());

        // The session ending brings the sign-in form back.
        signOut();
        QVERIFY(sheet->showsLogin());
    }

    void buttonsWaitWhileBusy() {
        server->setReply("POST", kHandoffPath, [] {
            ScriptedReply reply = ScriptedReply::json(R"({"success":false})");
            reply.delayMs = 200;
            return reply;
        }());
        showHangarlySheet(window, makeRequest());
        MacHangarlySheet* sheet = handoff()->sheet();
        sheet->confirmButton()->click();
        // Checked right after the click, so the buttons must be off before the event loop runs
        // again, or a quick second click could get through.
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QVERIFY(!sheet->cancelButton()->isEnabled());
        // A second confirmation while the first runs sends nothing.
        if (awaitVoid(handoff()->authorizeHangarly()))
            QFAIL("the action leaked an exception");
        // The buttons come back once the delayed refusal has arrived. The single request counted
        // next shows that the second call above sent nothing.
        QTRY_VERIFY(sheet->confirmButton()->isEnabled());
        QCOMPARE(server->requestsTo(kHandoffPath).size(), 1);
        QCOMPARE(message(), QStringLiteral("授权失败"));
    }

    void newerRequestReplaces() {
        showHangarlySheet(window, makeRequest());
        const QUuid first = handoff()->request()->id;
        QPointer<MacHangarlySheet> firstSheet = handoff()->sheet();
        MacHangarlyRequest newer = makeRequest();
        newer.state = QStringLiteral("another-state-0123456789abcdefghijklmn");
        showHangarlySheet(window, newer);
        QVERIFY(handoff()->request()->id != first);
        QCOMPARE(handoff()->request()->state, newer.state);
        // Compared before the deferred deletes run, while the new sheet cannot have been given the
        // address of the old one.
        QVERIFY(handoff()->sheet() != firstSheet);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(firstSheet.isNull());
        // Cancelling answers the newer request only: the list holds one address, so the replaced
        // request got no callback of its own.
        handoff()->cancelHangarly();
        QCOMPARE(opener->opened, QStringList{QStringLiteral("hangarly://auth/callback?state=") + newer.state +
                                             QStringLiteral("&error=access_denied")});
    }

    void desktopOpenerAsksForAHandler() {
        // A stand-in for the desktop's MIME query that knows no handler and notes what it was asked.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString asked = bin.filePath(QStringLiteral("asked"));
        QFile script(bin.filePath(QStringLiteral("xdg-mime")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes each argument followed by "|" into a file beside the script, and prints nothing
        // itself, which reads as "no handler".
        script.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/asked\"\nexit 0\n");
        script.close();
        // Without the execute permission the script could not be started in place of the real
        // command.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front so that this script is found first. The old path stays behind
        // it, because the script itself needs dirname.
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
        DesktopURLOpener desktop;
        const Outcome<bool> outcome =
            await(desktop.open(*MacHangarlyHandoff::callbackURL(kState, std::nullopt)));
        // Restored before any check, because a failing check returns at once and would leave the
        // changed path to later tests.
        qputenv("PATH", path);
        QCOMPARE(outcome.value, std::optional<bool>(false));
        QFile answers(asked);
        QVERIFY(answers.open(QIODevice::ReadOnly));
        QCOMPARE(answers.readAll(), QByteArray("query|default|x-scheme-handler/hangarly|"));
    }

    void sharedActionState() {
        // The link handler's action state: its messages show in the sheet too.
        MacActionState action;
        auto* other = new QWidget();
        showHangarlySheet(other, makeRequest(), &action);
        MacHangarlyHandoff* own = MacHangarlyHandoff::find(other);
        QCOMPARE(own->action(), &action);
        action.setMessage(QStringLiteral("链接无效"));
        // The other widget was never shown, so isVisible() would be false here; isVisibleTo() asks
        // only whether the label is hidden within the sheet.
        QVERIFY(own->sheet()->messageLabel()->isVisibleTo(own->sheet()));
        QCOMPARE(own->sheet()->messageLabel()->text(), QStringLiteral("链接无效"));
        // Deleted while the local action still exists, because the handoff on this widget points
        // to it.
        delete other;
    }
};

SKYVANE_TEST_MAIN(TestMacHangarlyHandoff)
#include "tst_machangarlyhandoff.moc"
