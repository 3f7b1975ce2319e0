#pragma once

// With SKYVANE_SHOT set to `name`, a test stops here for SKYVANE_SHOT_HOLD_MS milliseconds, so a
// screenshot of its real window can be taken under Xvfb.

#include <QLatin1String>
#include <QTest>
#include <QtGlobal>

namespace skyvane::test {

inline void holdForScreenshot(const char* name) {
    if (qEnvironmentVariable("SKYVANE_SHOT") == QLatin1String(name))
        QTest::qWait(qEnvironmentVariableIntValue("SKYVANE_SHOT_HOLD_MS"));
}

} // namespace skyvane::test
