/*
 * Checks when KeyedLoad starts a run and which replies a page may still apply. Runs are coroutines
 * that wait on one shared gate, and a test lets them through in the order it chooses by emitting a
 * run number. A resumed run asks isCurrent() before it changes anything. Applied replies read like
 * "2:6|all": run 2, member 6, filter all, with 0 for the member when signed out.
 */
#include "support/TestMain.h"

#include "app/AppTestSession.h"
#include "net/Errors.h"
#include "ui/KeyedLoad.h"

#include <qcoro/qcorosignal.h>

#include <QSignalSpy>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Holds every run's reply until the test lets it through.
class KeyedLoadGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void release(int run);
};

// Outlives every page, so runs still waiting when a test ends wait for good.
KeyedLoadGate& keyedLoadGate() {
    static auto* gate = new KeyedLoadGate;
    return *gate;
}

// Holds a plain pointer and its own copy of the run, and nothing of the page, which may be deleted
// while this waits. The flag must outlive the wait. Any release resumes it, whatever the number.
QCoro::Task<void> markWhenReleased(bool* applied, KeyedLoad::Run run) {
    auto released = qCoro(&keyedLoadGate(), &KeyedLoadGate::release);
    co_await std::move(released);
    if (run.isCurrent())
        *applied = true;
}

// A page that counts its runs and keeps the replies it applied, as "<run>:<key>".
class KeyedLoadPage : public QWidget {
public:
    QString filter = QStringLiteral("all");
    QStringList applied;
    int runs = 0;
    QString failWith; // the next run throws this server message when released
    // Declared after filter, which is therefore ready whenever the key is asked for. Changing
    // filter starts nothing by itself; the page has to call keyMayHaveChanged().
    KeyedLoad* load = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return loadPage(std::move(run)); }, [this] { return filter; });

    QCoro::Task<void> loadPage(KeyedLoad::Run run) {
        // Both values are taken before the first wait. By the time a reply is released, a later
        // run may have raised the counter or set another failure.
        const int index = ++runs;
        const QString failure = std::exchange(failWith, QString());
        // A release reaches all the waiting runs, so one whose number does not match goes back to
        // waiting.
        for (;;) {
            auto released = qCoro(&keyedLoadGate(), &KeyedLoadGate::release);
            const int which = co_await std::move(released);
            if (which == index)
                break;
        }
        // Thrown before isCurrent() is asked, so a stale run's failure does reach KeyedLoad, which
        // has to drop it itself.
        if (!failure.isEmpty())
            throw APIError::server(failure);
        if (!run.isCurrent())
            co_return;
        applied << QString::number(index) + u':' + run.key();
    }

    void releaseRun(int index) {
        Q_EMIT keyedLoadGate().release(index);
        QTest::qWait(20); // the awaiting coroutine resumes through a queued connection
    }
};

} // namespace

class TestKeyedLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { prepareSession(); }
    // Leaves no member behind, which is why the keys in tests without a sign-in begin with 0.
    void cleanup() { signOut(); }

    void runsWhenShownAndWhenTheKeyChanges() {
        KeyedLoadPage page;
        QCOMPARE(page.runs, 0);
        page.show();
        QTRY_COMPARE(page.runs, 1);
        page.load->keyMayHaveChanged(); // same key: nothing
        QCOMPARE(page.runs, 1);
        page.filter = QStringLiteral("military");
        page.load->keyMayHaveChanged();
        QCOMPARE(page.runs, 2);
        QVERIFY(page.load->running());

        // The superseded run's reply arrives last of all and is dropped.
        page.releaseRun(2);
        page.releaseRun(1);
        QCOMPARE(page.applied, QStringList{QStringLiteral("2:0|military")});
        QVERIFY(!page.load->running());
    }

    void dropsRepliesAfterAMemberChange() {
        signIn(member(5, QStringLiteral("user")));
        KeyedLoadPage page;
        page.show();
        QTRY_COMPARE(page.runs, 1);
        // The member is part of the key, so signing in as another one starts run 2 without a call
        // from the page.
        signIn(member(6, QStringLiteral("user")));
        QCOMPARE(page.runs, 2);
        page.releaseRun(1);
        QVERIFY(page.applied.isEmpty());
        page.releaseRun(2);
        QCOMPARE(page.applied, QStringList{QStringLiteral("2:6|all")});
    }

    void hidingCancelsAndShowingRunsAgain() {
        KeyedLoadPage page;
        page.show();
        QTRY_COMPARE(page.runs, 1);
        page.hide();
        // Hiding ends the run for KeyedLoad at once, though its coroutine still waits at the gate
        // until it is released below.
        QVERIFY(!page.load->running());
        page.filter = QStringLiteral("wreck");
        page.load->keyMayHaveChanged(); // hidden: waits for the next show
        QCOMPARE(page.runs, 1);
        page.releaseRun(1);
        QVERIFY(page.applied.isEmpty());
        page.show();
        QCOMPARE(page.runs, 2);
        // Unlike keyMayHaveChanged(), this runs again with the same key. Run 2 is superseded
        // without ever being released.
        page.load->reload();
        QCOMPARE(page.runs, 3);
        page.releaseRun(3);
        QCOMPARE(page.applied, QStringList{QStringLiteral("3:0|wreck")});
    }

    void reportsFailuresOfTheCurrentRunOnly() {
        KeyedLoadPage page;
        QSignalSpy failures(page.load, &KeyedLoad::failed);
        page.failWith = QStringLiteral("stale failure");
        page.show();
        QTRY_COMPARE(page.runs, 1);
        // Run 1 took its failure text when it started, so this one goes to run 2.
        page.failWith = QStringLiteral("服务器错误");
        page.load->reload();
        page.releaseRun(1);
        QCOMPARE(failures.size(), 0);
        page.releaseRun(2);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("服务器错误"));
        QVERIFY(!page.load->running());
    }

    // A reply that arrives after the page is gone touches nothing.
    void pageGoneWhileLoading() {
        // Owned by the test and not by the page, so it can still be read after the page is
        // deleted.
        auto applied = std::make_unique<bool>(false);
        auto* page = new QWidget;
        new KeyedLoad(page, [flag = applied.get()](KeyedLoad::Run run) {
            return markWhenReleased(flag, std::move(run));
        });
        page->show();
        QTest::qWait(20);
        delete page;
        Q_EMIT keyedLoadGate().release(1);
        QTest::qWait(20);
        QVERIFY(!*applied);
    }
};

SKYVANE_TEST_MAIN(TestKeyedLoad)
#include "tst_keyedload.moc"
