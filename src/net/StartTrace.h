#pragma once

// Marks on the way to the first window, printed to stderr when SKYVANE_START_TRACE=1: the time
// since the process reached main() and what was done. The start benchmark waits for the "shown"
// mark, which also counts the libraries mapped at that moment.

namespace skyvane::StartTrace {

bool enabled();
// Prints "skyvane-start: <ms> ms <what>" (and the time since the previous mark) when enabled.
void mark(const char* what);
// Prints "skyvane-start: <ms> ms shown, <n> libraries" once, when the first window is exposed.
void watchFirstShow();
// The shared libraries the process has mapped (distinct files in /proc/self/maps).
int mappedLibraryCount();

} // namespace skyvane::StartTrace
