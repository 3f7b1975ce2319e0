#pragma once

// Work that has no place on the way to the first window: it runs once the first window of the
// process has been exposed, after that expose has been handled (so after its first paint), or at
// once when a window was exposed already. Main thread only.

#include <functional>

namespace skyvane {

void afterFirstShow(std::function<void()> work);

// For tests: whether a window of this process has been exposed yet.
bool firstWindowShown();

} // namespace skyvane
