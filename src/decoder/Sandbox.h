#pragma once

struct stat;

namespace skyvane::decoder {

// Gives up, where the kernel offers Landlock, every path, TCP and abstract socket, and signals to
// any process outside this one's domain (which, from Landlock ABI 6, covers those the owner of an
// fd would be sent): a wall of its own should the filter below let something through. It binds the
// calling thread and the threads it starts from now on, not those already running: call it before
// starting any. Sets no_new_privs. True when applied, or when the kernel has no Landlock.
bool enterLandlock();

// Restricts every thread of this process, for good, to the system calls a decode needs: reading and
// writing what it was handed, memory, threads and time. Opening a file or a socket, starting a
// program, changing its own limits, signalling, locking or leasing anything through an fd, and
// handling, ignoring or blocking SIGXCPU then fail. Enters Landlock first unless that was done.
// Call once the image readers are loaded.
bool enterSandbox();

// fstat(2) itself, by fd only: glibc's fstat() takes a path (newfstatat with an empty one), which the
// sandbox refuses, since Landlock does not cover the metadata of a path.
int fstatFd(int fd, struct stat* about);

// The Landlock ABI that enterLandlock() applied, 0 when the kernel offers none.
int sandboxLandlockAbi();

} // namespace skyvane::decoder
