#include "decoder/Sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <initializer_list>
#include <sys/prctl.h>

namespace skyvane::decoder {

bool enterSandbox() {
    // Anything not named below fails with EPERM rather than killing: a reader that probes for
    // something optional carries on without it, and nothing it may try can open a file or a socket.
    // Nor can it make anything that holds memory outside the address space the client limits: no
    // memfd, pipe or eventfd, no thread or process (Qt's pool threads are all started before this),
    // and no growing of a file it was handed (the client seals them).
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    bool ok = true;
    auto allow = [&](int call) { ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0; };
    for (const int call :
         {// the socket to the client and the memfds it carries
          SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(pread64), SCMP_SYS(pwrite64), SCMP_SYS(readv),
          SCMP_SYS(writev), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(close), SCMP_SYS(lseek),
          SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(fcntl), SCMP_SYS(poll), SCMP_SYS(ppoll),
          // memory
          SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
          SCMP_SYS(madvise),
          // the threads of Qt's own pool, started before, which scale and convert large pictures in
          // parts
          SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
          SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(restart_syscall),
          // signals, time, ending
          SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
          SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday),
          SCMP_SYS(getrandom), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        allow(call);
    // glibc tries clone3 first and takes ENOSYS to mean "use clone", which then fails as above.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Naming a thread, nothing else of prctl.
    ok = ok &&
         seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace skyvane::decoder
