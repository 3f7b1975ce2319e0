#pragma once

// Small helpers the benchmarks share: process memory (the tests' own reading of /proc) and medians.

#include "support/ResidentMemory.h"

#include <algorithm>
#include <vector>

namespace skyvane::bench {

using test::resetPeakResidentKiB;
using test::statusKiB;

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace skyvane::bench
