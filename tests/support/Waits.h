#pragma once

// How long a test waits for what has to happen. A machine running many times more work than it has
// cores stretches every wait, so a bound that correct code can reach there decides nothing but the
// load: a wait for something that must happen is bounded only where a hang takes it, and fails
// there, well inside CTest's time-out for the whole program. What a test asserts is the order and
// the state of what happened, never how long it took.

#include <QTest>

namespace skyvane::test {

inline constexpr int kHangMs = 60'000;

} // namespace skyvane::test

// QtTest's QTRY_VERIFY, QTRY_VERIFY2 and QTRY_COMPARE give up after 5 s, which a loaded machine can
// take for correct work. These poll as QtTest's do (the event loop runs in steps of 50 ms, a step
// ending as it began even when the condition comes true in it) until kHangMs instead, and then fail
// at once rather than wait twice as long again to say whether a longer wait would have done. A
// QTRY_* with a time-out of its own is QtTest's.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define SKYVANE_TRY_UNTIL(condition)                                                                         \
    if (!(condition))                                                                                        \
        QTest::qWait(0);                                                                                     \
    for (int skyvaneWaitedMs = 0;                                                                            \
         skyvaneWaitedMs < ::skyvane::test::kHangMs && !(QTest::currentTestFailed() || (condition));         \
         skyvaneWaitedMs += 50)                                                                              \
    QTest::qWait(50)
#define QTRY_VERIFY(expr)                                                                                    \
    do {                                                                                                     \
        SKYVANE_TRY_UNTIL(expr);                                                                             \
        QVERIFY(expr);                                                                                       \
    } while (false)
#define QTRY_VERIFY2(expr, messageExpression)                                                                \
    do {                                                                                                     \
        SKYVANE_TRY_UNTIL(expr);                                                                             \
        QVERIFY2(expr, messageExpression);                                                                   \
    } while (false)
#define QTRY_COMPARE(expr, expected)                                                                         \
    do {                                                                                                     \
        SKYVANE_TRY_UNTIL((expr) == (expected));                                                             \
        QCOMPARE(expr, expected);                                                                            \
    } while (false)
