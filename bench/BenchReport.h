#pragma once

// What scripts/bench reads from a benchmark besides its times. The runner pairs each measure
// BM_<Name> with its baseline BM_<Name>_Baseline (registered with the same arguments), compares
// their medians against the bound the measure states here, and shows the memory figures beside them.

#include <benchmark/benchmark.h>

namespace skyvane::bench {

enum class BoundClock { Real, Cpu };

// The most the measure may cost, as a multiple of its baseline's median real (or CPU) time.
inline void setBound(benchmark::State& state, double ratio, BoundClock clock = BoundClock::Real) {
    state.counters["bound"] = ratio;
    state.counters["bound_on_cpu"] = clock == BoundClock::Cpu ? 1 : 0;
}

// For a benchmark that alternates its measure and baseline itself, round by round: their medians.
inline void setRoundMedians(benchmark::State& state, double oursMs, double baselineMs) {
    state.counters["ours_ms"] = oursMs;
    state.counters["baseline_ms"] = baselineMs;
}

// A memory figure of this benchmark in MiB (what it means is said where it is measured), and the
// most it may be when there is a bound.
inline void setMemory(benchmark::State& state, double mib, double boundMiB = 0) {
    state.counters["memory_MiB"] = mib;
    if (boundMiB > 0)
        state.counters["memory_bound_MiB"] = boundMiB;
}

} // namespace skyvane::bench
