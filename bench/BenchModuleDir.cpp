// The benchmarks run from the bench folder; the feature modules are built beside the client. Each
// benchmark program looks there, as the client finds them beside itself.

#include <QtGlobal>

namespace {

[[maybe_unused]] const bool kBenchModuleDirSet = [] {
    if (qEnvironmentVariableIsEmpty("SKYVANE_MODULE_DIR"))
        qputenv("SKYVANE_MODULE_DIR", SKYVANE_BENCH_MODULE_DIR);
    return true;
}();

} // namespace
