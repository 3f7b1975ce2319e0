/*
 * Checks the two clocks, one moved by hand and one that really runs, through coroutines that wait
 * on them and note how each wait ended. An outcome stays 0 while its wait is pending, so a test
 * can tell "not yet" from elapsed or cancelled. A resumed wait may need the event loop to run,
 * hence the QTRY checks after a clock is moved or a source cancelled, and the short qWait before
 * checking that nothing ended.
 */
#include "support/TestMain.h"

#include "net/Clock.h"
#include "net/Errors.h"

using namespace skyvane;

namespace {

// Runs a wait in the background and records how it ended: 1 elapsed, 2 cancelled.
QCoro::Task<void> recordWait(Clock& clock, qint64 ms, CancellationToken token, int& outcome) {
    try {
        co_await clock.wait(ms, token);
        outcome = 1;
    } catch (const CancelledError&) {
        outcome = 2;
    }
}

} // namespace

class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualWaitsEndInDeadlineOrder() {
        ManualClock clock;
        CancellationSource source;
        int first = 0, second = 0;
        // The longer wait is started first, so ending in order of starting would fail here. The
        // steps reach 99, 100 and 500 ms: nothing, then the 100 ms wait, then the 500 ms one.
        auto a = recordWait(clock, 500, source.token(), second);
        auto b = recordWait(clock, 100, source.token(), first);
        QCOMPARE(clock.pendingWaits(), 2);
        clock.advance(99);
        QTest::qWait(5);
        QCOMPARE(first, 0);
        clock.advance(1);
        QTRY_COMPARE(first, 1);
        QCOMPARE(second, 0);
        clock.advance(400);
        QTRY_COMPARE(second, 1);
        QCOMPARE(clock.monotonicMs(), 500);
        QCOMPARE(clock.pendingWaits(), 0);
    }

    void cancellationEndsWaitAtOnce_data() {
        QTest::addColumn<bool>("manual");
        QTest::newRow("manual") << true;
        QTest::newRow("system") << false;
    }
    void cancellationEndsWaitAtOnce() {
        QFETCH(bool, manual);
        ManualClock manualClock;
        SystemClock systemClock;
        Clock& clock = manual ? static_cast<Clock&>(manualClock) : systemClock;
        CancellationSource source;
        int outcome = 0;
        // A day: a wait that ended only at its deadline could not end within QTRY's bound.
        auto waiting = recordWait(clock, 24 * 3600 * 1000, source.token(), outcome);
        source.cancel();
        QTRY_COMPARE(outcome, 2);
        QCOMPARE(manualClock.pendingWaits(), 0);

        // A token that is already cancelled never starts the wait.
        int late = 0;
        auto again = recordWait(clock, 10, source.token(), late);
        // Compared without running the event loop: the cancellation must be recorded before
        // recordWait returns.
        QCOMPARE(late, 2);
    }

    void wallTimeMovesApartFromMonotonic() {
        ManualClock clock;
        const QDateTime start = clock.now();
        // Setting the date back a day leaves monotonic time at 0; advancing then moves both by
        // 1500 ms.
        clock.setWallTime(start.addDays(-1));
        QCOMPARE(clock.monotonicMs(), 0);
        clock.advance(1500);
        QCOMPARE(clock.now(), start.addDays(-1).addMSecs(1500));
        QCOMPARE(clock.monotonicMs(), 1500);
    }

    void systemWaitElapses() {
        SystemClock clock;
        const qint64 before = clock.monotonicMs();
        int outcome = 0;
        auto waiting = recordWait(clock, 30, {}, outcome);
        QTRY_COMPARE(outcome, 1);
        // One millisecond of slack, as both readings are whole milliseconds.
        QVERIFY(clock.monotonicMs() - before >= 29);
    }

    // A wait counting suspension ends once the machine's sleep and the running time together
    // reach it; the plain wait ignores the sleep.
    void suspendedTimeCountsOnlyForSuspendAwareWaits() {
        ManualClock clock;
        CancellationSource source;
        int aware = 0;
        int plain = 0;
        const auto recordAware = [](Clock& c, CancellationToken token, int& outcome) -> QCoro::Task<void> {
            try {
                auto waiting = c.waitCountingSuspend(60'000, token);
                co_await std::move(waiting);
                outcome = 1;
            } catch (const CancelledError&) {
                outcome = 2;
            }
        };
        auto a = recordAware(clock, source.token(), aware);
        auto b = recordWait(clock, 60'000, source.token(), plain);
        clock.advance(10'000);
        QTest::qWait(5);
        clock.suspend(45'000);
        QCOMPARE(clock.bootTimeMs(), 55'000);
        QCOMPARE(clock.monotonicMs(), 10'000);
        // Boot time goes from 55,000 to 59,999 ms, one short of the deadline; the next millisecond
        // ends the aware wait. The plain one has by then counted only 15,000 of its 60,000 ms.
        clock.advance(4'999);
        QTest::qWait(5);
        QCOMPARE(aware, 0);
        clock.advance(1);
        QTRY_COMPARE(aware, 1);
        QCOMPARE(plain, 0);

        int cancelled = 0;
        auto c = recordAware(clock, source.token(), cancelled);
        source.cancel();
        QTRY_COMPARE(cancelled, 2);
        // The plain wait shares the cancelled token and was still pending, so it ends here too.
        QTRY_COMPARE(plain, 2);
    }

    void systemBootClockRuns() {
        SystemClock clock;
        const qint64 before = clock.bootTimeMs();
        QTest::qWait(20);
        QVERIFY(clock.bootTimeMs() - before >= 15);
    }
};

SKYVANE_TEST_MAIN(TestClock)
#include "tst_clock.moc"
