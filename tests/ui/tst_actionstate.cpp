#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "ui/MacActionState.h"

#include <QMessageBox>
#include <QPushButton>

#include <qcoro/qcorotimer.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

QCoro::Task<void> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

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
        auto failing = []() -> QCoro::Task<void> {
            throw APIError::server(QStringLiteral("<b>名额已满</b>"));
            co_return;
        };
        QVERIFY(!awaitVoid(state.run(failing)));
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("<b>名额已满</b>")));
        QVERIFY(alert.box() && alert.box()->isVisible());
        QCOMPARE(alert.box()->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(alert.box()->textFormat(), Qt::PlainText);
        auto* ok = alert.box()->findChild<QPushButton*>(QStringLiteral("actionAlertOK"));
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        ok->click();
        QVERIFY(QTest::qWaitFor([&] { return !state.message(); }, 1000));

        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> { co_return; })));
        QVERIFY(!state.message());
    }

    // When the member changes during the action (the token was rejected), the failure is silent;
    // signed out before and after still shows it.
    void memberChangeSilencesFailure() {
        MacActionState state;
        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> {
            throw APIError::server(QStringLiteral("x"));
            co_return;
        })));
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("x")));

        signIn(2);
        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> {
            MacSession::shared().expire();
            throw APIError::unauthorized();
            co_return;
        })));
        QCOMPARE(state.message(), std::nullopt); // cleared at the start, not set after
        QVERIFY(!state.busy());

        signIn(3);
        QVERIFY(!awaitVoid(state.run([]() -> QCoro::Task<void> {
            signIn(4);
            throw APIError::server(QStringLiteral("y"));
            co_return;
        })));
        QCOMPARE(state.message(), std::nullopt);
    }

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
