/*
 * Runs small coroutines through MacActionState and checks what they leave behind: busy while one
 * is under way, a message when it fails, and the box ActionAlert shows for that message. Each test
 * makes its own states, but the signed-in member lives in the shared MacSession, so init() expires
 * it before each test. The task from run() is either awaited at once or kept, so that the state
 * can be looked at while the action is suspended.
 */
#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/ServerDownViews.h"
#include "ui/MacActionState.h"

#include <QMessageBox>
#include <QPushButton>

#include <qcoro/qcorotimer.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The timer is a local of the coroutine, so it lives in the frame until the wait is over. Resuming
// needs a running event loop.
QCoro::Task<void> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Makes a member current without asking a server: id 2 gets the token "t2" and the username "m2".
// Called from inside an action, it changes the member while that action runs.
void signIn(qint64 id) {
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("t%1").arg(id);
    reply.user = User{};
    reply.user->id = id;
    reply.user->username = QStringLiteral("m%1").arg(id);
    MacSession::shared().applyLogin(reply, std::nullopt);
}

} // namespace

class TestActionState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Qt Test calls this before the first init(), so the backend is in place when the session
        // is first expired.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }
    void init() { MacSession::shared().expire(); }

    void oneActionAtATime() {
        MacActionState state;
        int started = 0;
        auto action = [&]() -> QCoro::Task<void> {
            ++started;
            auto waiting = pause(50);
            co_await std::move(waiting);
        };
        // The action starts inside this call and runs up to its first suspension, which is why
        // busy() holds on the next line though nothing has been awaited.
        auto first = state.run(action);
        QVERIFY(state.busy());
        QVERIFY(!awaitVoid(state.run(action))); // returns at once, starts nothing
        QVERIFY(!awaitVoid(std::move(first)));
        QCOMPARE(started, 1);
        QVERIFY(!state.busy());
    }

    // A failure shows its text, the alert's button clears it, and a later success leaves none.
    void failureShowsAlert() {
        signIn(1);
        QWidget view;
        view.show();
        MacActionState state;
        ActionAlert alert(&view, &state);
        // The co_return after the throw is not reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of travelling in the task.
        auto failing = []() -> QCoro::Task<void> {
            throw APIError::server(QStringLiteral("<b>名额已满</b>"));
            co_return;
        };
        // The exception ends inside run(): awaiting it reports no error, and the text goes to
        // message() instead.
        QVERIFY(!awaitVoid(state.run(failing)));
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("<b>名额已满</b>")));
        QVERIFY(alert.box() && alert.box()->isVisible());
        QCOMPARE(alert.box()->windowTitle(), QStringLiteral("提示"));
        // Server text is shown as it came: as plain text, the <b> in this message appears as
        // characters and does not turn the words bold.
        QCOMPARE(alert.box()->textFormat(), Qt::PlainText);
        auto* ok = alert.box()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"));
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        ok->click();
        QVERIFY(QTest::qWaitFor([&] { return !state.message(); }, kHangMs));

        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> { co_return; })));
        QVERIFY(!state.message());
    }

    // Two sections of one window failing for one cause show one box, and closing it clears both;
    // another text, or another window, gets a box of its own.
    void oneBoxPerTextAndWindow() {
        QWidget window;
        auto* first = new QWidget(&window);
        auto* second = new QWidget(&window);
        auto* third = new QWidget(&window);
        window.show();
        MacActionState a, b, c;
        ActionAlert alertA(first, &a);
        ActionAlert alertB(second, &b);
        ActionAlert alertC(third, &c);
        QWidget elsewhere;
        elsewhere.show();
        MacActionState d;
        ActionAlert alertD(&elsewhere, &d);
        // The alerts are given the sections, yet a box is counted by its parent, which has to be
        // the window that holds them.
        const auto shown = [](const QWidget& in) {
            int count = 0;
            for (const QMessageBox* box : visibleMessageBoxes())
                count += box->parentWidget() == &in ? 1 : 0;
            return count;
        };

        a.setMessage(QStringLiteral("无法连接服务器"));
        b.setMessage(QStringLiteral("无法连接服务器"));
        d.setMessage(QStringLiteral("无法连接服务器"));
        // Three states now carry the same text. The two under this window share one box, while the
        // one elsewhere has its own.
        QCOMPARE(shown(window), 1);
        QCOMPARE(alertB.box(), alertA.box());
        QCOMPARE(shown(elsewhere), 1);
        c.setMessage(QStringLiteral("名额已满"));
        QCOMPARE(shown(window), 2);

        // One click on the shared box clears both states that joined it, before the click returns.
        // The boxes with another text or in another window keep theirs.
        alertA.box()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QVERIFY(!a.message());
        QVERIFY(!b.message());
        QCOMPARE(c.message(), std::optional<QString>(QStringLiteral("名额已满")));
        QCOMPARE(d.message(), std::optional<QString>(QStringLiteral("无法连接服务器")));
        QTRY_COMPARE(shown(window), 1);

        // A joined state whose text moves on opens its own box and leaves the other one be.
        a.setMessage(QStringLiteral("x"));
        b.setMessage(QStringLiteral("x"));
        // The box of c is still open, so the shared "x" makes two. When b moves on to "y" there
        // are three, and clearing b brings the count back to two.
        QCOMPARE(shown(window), 2);
        b.setMessage(QStringLiteral("y"));
        QCOMPARE(shown(window), 3);
        QCOMPARE(alertA.box()->text(), QStringLiteral("x"));
        b.setMessage(std::nullopt);
        QTRY_COMPARE(shown(window), 2);
        QCOMPARE(a.message(), std::optional<QString>(QStringLiteral("x")));
    }

    // When the member changes during the action (the token was rejected), the failure is silent;
    // signed out before and after still shows it.
    void memberChangeSilencesFailure() {
        MacActionState state;
        // No member is signed in before or after this action, so nothing has changed and the
        // failure is shown.
        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> {
            throw APIError::server(QStringLiteral("x"));
            co_return;
        })));
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("x")));

        signIn(2);
        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> {
            // The session has to end before the throw: run() then finds member 2 gone when the
            // failure reaches it.
            MacSession::shared().expire();
            throw APIError::unauthorized();
            co_return;
        })));
        QCOMPARE(state.message(), std::nullopt); // cleared at the start, not set after
        QVERIFY(!state.busy());

        signIn(3);
        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> {
            // Here one member replaces another and the error is an ordinary server one, so it is
            // the change of member that silences it, not the kind of error.
            signIn(4);
            throw APIError::server(QStringLiteral("y"));
            co_return;
        })));
        QCOMPARE(state.message(), std::nullopt);
    }

    // Busy belongs to one state: the second run starts while the first is still waiting, where a
    // second run on the same state would be turned away.
    void independentStates() {
        MacActionState a, b;
        auto slow = []() -> QCoro::Task<void> {
            auto waiting = pause(30);
            co_await std::move(waiting);
        };
        auto runA = a.run(slow);
        auto runB = b.run(slow);
        QVERIFY(a.busy() && b.busy());
        QVERIFY(!awaitVoid(std::move(runA)));
        QVERIFY(!awaitVoid(std::move(runB)));
    }
};

SKYVANE_TEST_MAIN(TestActionState)
#include "tst_actionstate.moc"
