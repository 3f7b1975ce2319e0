#pragma once

namespace skyvane::decoder {

// Restricts this process, for good, to the system calls a decode needs: reading and writing what it
// was handed, memory, threads and time. Opening a file or a socket, starting a program and changing
// its own limits then fail. Sets no_new_privs. Call once the image readers are loaded.
bool enterSandbox();

} // namespace skyvane::decoder
