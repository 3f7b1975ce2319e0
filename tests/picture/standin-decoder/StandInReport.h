#pragma once

// What the stand-in decoder says it managed to make or hold, in the first bytes of the pixels it
// gives back for a picture whose attempt the sandbox or the seals refuse (the picture then shows,
// and the test reads it there).

#include <cstdint>
#include <cstring>

namespace skyvane::test {

struct StandInReport {
    char tag[8] = {'s', 't', 'a', 'n', 'd', 'i', 'n', '\0'};
    std::int64_t pid = 0;
    // How many of the things it tried to make it made (memfds, threads, pipes, processes), and the
    // bytes it got to hold outside its address space with them, or grew a buffer of the client's by.
    std::int64_t made = 0;
    std::int64_t heldBytes = 0;
    // The errno of the first refusal, 0 when nothing was refused.
    std::int32_t error = 0;

    bool tagged() const { return std::memcmp(tag, StandInReport{}.tag, sizeof tag) == 0; }
};

} // namespace skyvane::test
