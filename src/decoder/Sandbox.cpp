#include "decoder/Sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace skyvane::decoder {

namespace {

// The kernel's Landlock ABI, written out here: Debian 12's headers predate its scopes and network
// rights, and the kernel it runs on may be newer than they are.
struct LandlockRulesetAttr {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};
constexpr unsigned kLandlockCreateRulesetVersion = 1u << 0;
constexpr std::uint64_t kLandlockNetBindTcp = 1u << 0;
constexpr std::uint64_t kLandlockNetConnectTcp = 1u << 1;
constexpr std::uint64_t kLandlockScopeAbstractUnixSocket = 1u << 0;
constexpr std::uint64_t kLandlockScopeSignal = 1u << 1;

int appliedLandlockAbi = 0;
bool landlockEntered = false;

// Every filesystem right the ABI knows: handled with no rule that grants any, each is refused on
// every path.
std::uint64_t landlockFsRights(int abi) {
    std::uint64_t rights = (1u << 13) - 1; // execute … make_sym
    if (abi >= 2)
        rights |= 1u << 13; // refer
    if (abi >= 3)
        rights |= 1u << 14; // truncate
    if (abi >= 5)
        rights |= 1u << 15; // ioctl_dev
    return rights;
}

} // namespace

bool enterLandlock() {
    if (landlockEntered)
        return true;
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockCreateRulesetVersion);
    if (abi < 1) {
        landlockEntered = true;
        return true;
    }
    LandlockRulesetAttr attr;
    attr.handledAccessFs = landlockFsRights(int(abi));
    size_t size = sizeof attr.handledAccessFs;
    if (abi >= 4) {
        attr.handledAccessNet = kLandlockNetBindTcp | kLandlockNetConnectTcp;
        size = offsetof(LandlockRulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = kLandlockScopeAbstractUnixSocket | kLandlockScopeSignal;
        size = sizeof attr;
    }
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0u));
    if (ruleset < 0)
        return false;
    const bool restricted =
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0u) == 0;
    close(ruleset);
    if (restricted)
        appliedLandlockAbi = int(abi);
    landlockEntered = restricted;
    return restricted;
}

bool enterSandbox() {
    if (!enterLandlock())
        return false;
    // Anything not named below fails with EPERM rather than killing: a reader that probes for
    // something optional carries on without it, and nothing it may try can open a file or a socket,
    // nor learn anything of a path (newfstatat, which glibc's fstat uses, takes one: fstatFd()).
    // Nor can it make anything that holds memory outside the address space the client limits: no
    // memfd, pipe or eventfd, no thread or process (Qt's pool threads are all started before this),
    // and no growing of a file it was handed (the client seals them).
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    bool ok = true;
    const auto rule = [&](std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> args) {
        ok = ok && seccomp_rule_add_array(filter, action, call, unsigned(args.size()), args.begin()) == 0;
    };
    const auto allow = [&](int call, std::initializer_list<scmp_arg_cmp> args = {}) {
        rule(SCMP_ACT_ALLOW, call, args);
    };
    for (const int call :
         {// the socket to the client and the memfds it carries
          SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(pread64), SCMP_SYS(pwrite64), SCMP_SYS(readv),
          SCMP_SYS(writev), SCMP_SYS(recvmsg), SCMP_SYS(close), SCMP_SYS(lseek), SCMP_SYS(fstat),
          SCMP_SYS(poll),
          // memory
          SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
          SCMP_SYS(madvise),
          // the threads of Qt's own pool, started before, which scale and convert large pictures in
          // parts
          SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
          SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(restart_syscall),
          // signals, time, ending
          SCMP_SYS(sigaltstack), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
          SCMP_SYS(gettimeofday), SCMP_SYS(getrandom), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        allow(call);
    // Its answers go by send(), which carries no fd: no sendmsg, whose fds in flight would count
    // against the member's own limit of them (and seccomp cannot read the message to tell), and no
    // address, as the socket is the client's already.
    allow(SCMP_SYS(sendto), {SCMP_A4(SCMP_CMP_EQ, 0)});
    // Of fcntl, what the decoder and its libraries use: an fd's flags and a memfd's seals. An fd's
    // owner, signal or O_ASYNC would have the kernel signal any process of the member's when the
    // client writes; a lock, lease or notification would hold something of the client's; a
    // duplicate, fds past what the client counts.
    for (const scmp_datum_t command : {F_GETFD, F_SETFD, F_GETFL, F_GET_SEALS})
        allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, command)});
    allow(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_SETFL), SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0)});
    // The kernel ends a decoder past its processor limit with SIGXCPU, which it may therefore
    // neither handle, ignore nor block: no signal's action may change (only be read: a handler of a
    // fault could block SIGXCPU while it runs), no signal may be blocked (only unblocked), ppoll
    // takes no mask, and a return from a handler (which sets the mask, and can be forged) ends the
    // decoder: none is installed but glibc's own for a signal that nothing sends a decoder.
    allow(SCMP_SYS(rt_sigaction), {SCMP_A1(SCMP_CMP_EQ, 0)});
    allow(SCMP_SYS(rt_sigprocmask), {SCMP_A0(SCMP_CMP_EQ, SIG_UNBLOCK)});
    allow(SCMP_SYS(rt_sigprocmask), {SCMP_A1(SCMP_CMP_EQ, 0)});
    allow(SCMP_SYS(ppoll), {SCMP_A3(SCMP_CMP_EQ, 0)});
    rule(SCMP_ACT_KILL_PROCESS, SCMP_SYS(rt_sigreturn), {});
    // glibc tries clone3 first and takes ENOSYS to mean "use clone", which then fails as above.
    rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), {});
    // Naming a thread, nothing else of prctl.
    allow(SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    // Every thread, Qt's pool among them, which were started before this: a filter binds only the
    // thread that loads it otherwise, and code in the decoder can hand any work to a pool thread.
    ok = ok && seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0 && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

int fstatFd(int fd, struct stat* about) {
    return int(syscall(SYS_fstat, fd, about));
}

int sandboxLandlockAbi() {
    return appliedLandlockAbi;
}

} // namespace skyvane::decoder
