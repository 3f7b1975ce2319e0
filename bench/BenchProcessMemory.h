#pragma once

// The process's own memory figures from /proc/self/status, for the benchmarks' reports: the tests'
// reading, under the names the benchmarks use.

#include "support/ResidentMemory.h"

namespace skyvane::bench {

using test::statusKiB;

// Resets the high-water mark of resident memory and returns the current resident size.
inline qint64 resetPeakKiB() {
    return test::resetPeakResidentKiB();
}

} // namespace skyvane::bench
