#include "picture/DecoderProcess.h"

#include "net/ModuleDirectory.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeBudgets.h"
#include "picture/DecodeWire.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace skyvane {

Q_LOGGING_CATEGORY(lcDecode, "skyvane.decode")

namespace {

// A decoder loads Qt and its image readers before it takes a picture: a second, or many on a
// loaded machine.
constexpr int kStartMs = 60'000;
// How often a starting decoder is looked at while the client waits for it to get ready.
constexpr int kStartWatchMs = 20;
struct Spawn {
    QByteArray program;
    pid_t pid = -1;
    int socket = -1;
    int error = 0;
    bool done = false;
};

struct DecoderPool {
    std::mutex mutex;
    std::condition_variable spawned;
    QString program;
    // What was last said of the program or of starting it: empty while decoders start.
    QString state;
    qint64 startRefusedUntil = -1;
    std::vector<DecoderProcess> idle;
    QList<qint64> running;
    QList<qint64> busy;
    std::vector<Spawn*> spawns;
    int started = 0;
    int session = 0;
    QElapsedTimer clock;
    // Wakes the keeper: a spawn asked for, or the idle decoders changed.
    int wake = -1;
};

void keep(DecoderPool& pool);

DecoderPool& decoderPool() {
    static DecoderPool* shared = [] {
        auto* created = new DecoderPool;
        created->clock.start();
        created->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Never joined: it lives as long as the client, and so do the decoders it starts.
        std::thread([created] { keep(*created); }).detach();
        return created;
    }();
    return *shared;
}

void wakeKeeper(DecoderPool& pool) {
    const eventfd_t one = 1;
    (void)!write(pool.wake, &one, sizeof one);
}

// Says what became of the program or of starting it, when that is not what was said last.
void sayState(DecoderPool& pool, const QString& state) {
    if (state == pool.state)
        return;
    if (state.isEmpty())
        qCInfo(lcDecode, "pictures are decoded again: the picture decoder starts");
    else
        qCWarning(lcDecode, "pictures cannot be decoded: %s", qPrintable(state));
    pool.state = state;
}

QString programLocked(DecoderPool& pool) {
    return pool.program.isEmpty() ? QDir(moduleDirectory()).filePath(QStringLiteral("skyvane-decoder"))
                                  : pool.program;
}

// The program's canonical path when it may be run, else empty after saying why (when that changed).
QString checkedProgram(DecoderPool& pool) {
    const QString path = programLocked(pool);
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    QString problem;
    if (!file.exists())
        problem = QStringLiteral("the picture decoder is missing (no %1)").arg(path);
    else if (const QString untrusted = untrustedModulePath(real); !untrusted.isEmpty())
        problem = QStringLiteral("the picture decoder is refused (%1 may be changed by someone other than "
                                 "this user or root)")
                      .arg(untrusted);
    else if (!file.isExecutable())
        problem = QStringLiteral("the picture decoder is refused (%1 is not executable)").arg(real);
    if (!problem.isEmpty())
        sayState(pool, problem);
    return problem.isEmpty() ? real : QString();
}

// The environment a decoder gets: what finds Qt's libraries and plugins, nothing of the member's.
std::vector<QByteArray> decoderEnvironment() {
    std::vector<QByteArray> kept;
    for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH"}) {
        if (const char* value = std::getenv(name))
            kept.push_back(QByteArray(name) + '=' + value);
    }
    kept.push_back("QT_NO_GLIB=1");
    return kept;
}

// Runs on the keeper thread: the decoder's parent, whose end ends it.
void spawnDecoder(Spawn& spawn) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        spawn.error = errno;
        return;
    }
    static const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int standard = 0; standard < 3; ++standard)
        posix_spawn_file_actions_adddup2(&actions, nothing, standard);
    posix_spawn_file_actions_adddup2(&actions, ends[1], decodewire::kSocketFd);
    // Whatever else the client holds without close-on-exec (a library's, or one it was started with)
    // stays with the client.
    posix_spawn_file_actions_addclosefrom_np(&actions, decodewire::kSocketFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The client may block signals the decoder needs: it starts with none blocked and every signal
    // at its default.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<QByteArray> environment = decoderEnvironment();
    std::vector<char*> environmentPointers;
    for (QByteArray& variable : environment)
        environmentPointers.push_back(variable.data());
    environmentPointers.push_back(nullptr);
    char* arguments[] = {spawn.program.data(), nullptr};
    const int failed = nothing < 0 ? EBADF
                                   : posix_spawn(&spawn.pid, spawn.program.constData(), &actions, &attributes,
                                                 arguments, environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        spawn.error = failed;
        spawn.pid = -1;
        return;
    }
    spawn.socket = ends[0];
}

// How a decoder that has ended before it got ready ended, in words.
QString howItEnded(int status) {
    if (WIFSIGNALED(status))
        return QStringLiteral("it was ended by signal %1").arg(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return QStringLiteral("its sandbox could not be entered");
    if (WIFEXITED(status))
        return QStringLiteral("it ended with status %1").arg(WEXITSTATUS(status));
    return QStringLiteral("it ended");
}

// Ends and reaps a decoder; its wait status into `status`.
void endProcess(DecoderProcess& decoder, DecodeReport* report, int* status = nullptr) {
    if (decoder.pid > 0) {
        kill(decoder.pid, SIGKILL);
        rusage usage{};
        int waited = 0;
        while (wait4(decoder.pid, &waited, 0, &usage) < 0 && errno == EINTR) {
        }
        if (status)
            *status = waited;
        if (report) {
            report->ended = true;
            report->peakResidentKiB = usage.ru_maxrss;
            report->cpuMilliseconds = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000 -
                                      report->cpuMilliseconds;
        }
        DecoderPool& pool = decoderPool();
        const std::lock_guard lock(pool.mutex);
        pool.running.removeOne(qint64(decoder.pid));
        pool.busy.removeOne(qint64(decoder.pid));
    }
    if (decoder.socket >= 0)
        close(decoder.socket);
    decoder.buffers.release();
    decoder = DecoderProcess{};
}

// The process's open fds, each with what it names ("5 /memfd:skyvane-pixels (deleted)"), a line
// each; empty when they cannot be read.
QByteArray openFds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd", int(pid));
    DIR* folder = opendir(path);
    if (!folder)
        return {};
    QByteArray fds;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[PATH_MAX];
        const ssize_t length = readlinkat(dirfd(folder), entry->d_name, target, sizeof target);
        if (length < 0) {
            fds.clear();
            break;
        }
        fds += QByteArray(entry->d_name) + ' ' + QByteArray(target, length) + '\n';
    }
    closedir(folder);
    return fds;
}

// How the wait for a starting decoder's first message ended.
enum class StartWait { Spoke, Ended, Stopped, Silent };

// Waits for the decoder's first message, looking at it meanwhile: one stopped from outside would
// never get ready, and that is no fault of the program's.
StartWait awaitFirstMessage(const DecoderProcess& decoder) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd ready{decoder.socket, POLLIN, 0};
        if (poll(&ready, 1, kStartWatchMs) > 0) {
            // A message, or the end of a decoder that said nothing.
            char first = 0;
            return recv(decoder.socket, &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? StartWait::Spoke
                                                                                : StartWait::Ended;
        }
        if (const char state = decoderProcState(decoder.pid); state == 'T' || state == 't')
            return StartWait::Stopped;
        if (waited.elapsed() >= kStartMs)
            return StartWait::Silent;
    }
}

// What was amiss with a first message that did not say the decoder is ready.
QString firstMessageAmiss(const decodewire::Reply& hello) {
    if (hello.version != 0 && hello.version != decodewire::kVersion)
        return QStringLiteral("its first message is of wire version %1, not this client's %2")
            .arg(hello.version)
            .arg(decodewire::kVersion);
    return QStringLiteral("its first message was not that it is ready");
}

// A decoder for pictures of the member's `session`; none when it cannot be started, or was stopped
// from outside as it started (`stopped`), which says nothing of the program.
std::optional<DecoderProcess> startDecoder(PictureOrigin origin, int session, bool* stopped) {
    DecoderPool& pool = decoderPool();
    Spawn spawn;
    {
        std::unique_lock lock(pool.mutex);
        if (pool.startRefusedUntil >= 0 && pool.clock.elapsed() < pool.startRefusedUntil)
            return std::nullopt;
        spawn.program = QFile::encodeName(checkedProgram(pool));
        if (spawn.program.isEmpty())
            return std::nullopt;
        pool.spawns.push_back(&spawn);
        wakeKeeper(pool);
        pool.spawned.wait(lock, [&] { return spawn.done; });
        if (spawn.pid > 0) {
            pool.running.append(qint64(spawn.pid));
            ++pool.started;
        }
    }
    const auto refuse = [&](const QString& why) {
        const std::lock_guard lock(pool.mutex);
        sayState(pool, QStringLiteral("the picture decoder did not start: %1").arg(why));
        pool.startRefusedUntil = pool.clock.elapsed() + kStartRetryMs;
    };
    if (spawn.pid <= 0) {
        refuse(QString::fromLocal8Bit(strerror(spawn.error)));
        return std::nullopt;
    }
    DecoderProcess started;
    started.pid = spawn.pid;
    started.socket = spawn.socket;
    started.origin = origin;
    // Its readers are loaded before any limit is set: the limits are for what a picture takes.
    decodewire::Reply hello;
    // Only what the decoder sent: a short message leaves it unread.
    hello.version = 0;
    const StartWait wait = awaitFirstMessage(started);
    const bool answered =
        wait == StartWait::Spoke &&
        decodewire::receiveMessage(started.socket, &hello, sizeof hello, nullptr, MSG_DONTWAIT) &&
        hello.version == decodewire::kVersion && hello.status == decodewire::Status::Ready;
    if (answered) {
        // Its budget over its whole life, set once: no later limit can raise it.
        const qint64 readyCpu = decoderCpuMilliseconds(started.pid);
        const rlimit lifetime{rlim_t(readyCpu / 1000 + 1 + kLifetimeCpuSeconds),
                              rlim_t(readyCpu / 1000 + 1 + kLifetimeCpuSeconds)};
        if (readyCpu >= 0 && prlimit(started.pid, RLIMIT_CPU, &lifetime, nullptr) == 0)
            started.lifetimeCpuMs = qint64(lifetime.rlim_max) * 1000;
        started.readyAddressBytes = decoderAddressBytes(started.pid);
        started.readyFds = openFds(started.pid);
        started.buffers.makePixels();
    }
    if (!answered || started.lifetimeCpuMs <= 0 || started.readyAddressBytes <= 0 ||
        started.readyFds.isEmpty() || started.buffers.pixels < 0) {
        int status = 0;
        endProcess(started, nullptr, &status);
        if (wait == StartWait::Stopped) {
            // As one stopped in mid-decode: the picture goes to another, and others start as ever.
            qCInfo(lcDecode, "a picture's decoder was ended: it was stopped");
            if (stopped)
                *stopped = true;
            return std::nullopt;
        }
        refuse(wait == StartWait::Silent
                   ? QStringLiteral("it did not get ready within %1 s").arg(kStartMs / 1000)
               : wait == StartWait::Ended ? howItEnded(status)
               : !answered                ? firstMessageAmiss(hello)
                                          : QStringLiteral("it could not be measured"));
        return std::nullopt;
    }
    {
        const std::lock_guard lock(pool.mutex);
        pool.startRefusedUntil = -1;
        sayState(pool, QString());
    }
    started.session = session;
    return started;
}

// The keeper thread: starts decoders, and ends idle ones that have ended, spoken unasked or idled
// too long, reaping each at once.
void keep(DecoderPool& pool) {
    for (;;) {
        std::vector<Spawn*> spawns;
        std::vector<pollfd> watched{{pool.wake, POLLIN, 0}};
        int timeout = -1;
        {
            const std::lock_guard lock(pool.mutex);
            spawns.swap(pool.spawns);
            const qint64 now = pool.clock.elapsed();
            for (const DecoderProcess& decoder : pool.idle) {
                watched.push_back({decoder.socket, POLLIN, 0});
                const qint64 until = decoder.idleSince + (decoder.pagesHeld ? kGiveBackIdleMs : kIdleEndMs);
                const qint64 left = std::max<qint64>(0, until - now);
                timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
            }
        }
        if (!spawns.empty()) {
            for (Spawn* spawn : spawns)
                spawnDecoder(*spawn);
            const std::lock_guard lock(pool.mutex);
            for (Spawn* spawn : spawns)
                spawn->done = true;
            pool.spawned.notify_all();
            continue;
        }
        if (poll(watched.data(), nfds_t(watched.size()), timeout) < 0 && errno != EINTR)
            continue;
        if (watched.front().revents) {
            eventfd_t drained = 0;
            (void)!read(pool.wake, &drained, sizeof drained);
        }
        // Each with what it did: 0 idled too long or outlived its session, else the events seen on
        // its socket.
        std::vector<std::pair<DecoderProcess, short>> ending;
        int sessionNow = 0;
        {
            const std::lock_guard lock(pool.mutex);
            const qint64 now = pool.clock.elapsed();
            sessionNow = pool.session;
            for (auto decoder = pool.idle.begin(); decoder != pool.idle.end();) {
                const auto seen = std::find_if(watched.begin() + 1, watched.end(),
                                               [&](const pollfd& one) { return one.fd == decoder->socket; });
                const short events = seen != watched.end() ? seen->revents : 0;
                if (events != 0 || now - decoder->idleSince >= kIdleEndMs ||
                    decoder->session != pool.session) {
                    ending.emplace_back(*decoder, events);
                    decoder = pool.idle.erase(decoder);
                    continue;
                }
                // Under the lock: a decoder taken meanwhile would be given a picture into them.
                if (decoder->pagesHeld && now - decoder->idleSince >= kGiveBackIdleMs) {
                    decoder->buffers.giveBack();
                    decoder->pagesHeld = false;
                }
                ++decoder;
            }
        }
        for (auto& [decoder, events] : ending) {
            // Read before it is ended, which clears it.
            const bool signedOut = decoder.session != sessionNow;
            int status = 0;
            endProcess(decoder, nullptr, &status);
            // A decoder that closed its socket had ended by itself before it was killed: its status
            // is its own.
            if (events & (POLLHUP | POLLERR))
                qCInfo(lcDecode, "an idle decoder ended: %s", qPrintable(howItEnded(status)));
            else if (events)
                qCInfo(lcDecode, "an idle decoder was ended: it spoke unasked");
            else if (signedOut)
                qCInfo(lcDecode, "an idle decoder was ended: the member signed out");
            else
                qCDebug(lcDecode, "an idle decoder was ended: idle for %lld s", kIdleEndMs / 1000);
        }
    }
}

} // namespace

bool setDecoderLimit(pid_t pid, int resource, rlim_t soft) {
    // Only the soft limit: the decoder may not raise it (its sandbox), and a hard limit once lowered
    // could not be raised again for the next picture.
    rlimit limit{};
    if (prlimit(pid, __rlimit_resource(resource), nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    return prlimit(pid, __rlimit_resource(resource), &limit, nullptr) == 0;
}

namespace {

// The text of /proc/<pid>/<file>, from its start, into `text`, and where its fields start: in stat,
// after the program name in parentheses, which may hold spaces. Null when it cannot be read.
const char* procFields(pid_t pid, const char* file, char (&text)[1024]) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), file);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return nullptr;
    text[got] = '\0';
    if (std::strcmp(file, "stat") != 0)
        return text;
    const char* name = std::strrchr(text, ')');
    return name ? name + 1 : nullptr;
}

} // namespace

char decoderProcState(pid_t pid) {
    char text[1024];
    const char* at = procFields(pid, "stat", text);
    while (at && *at == ' ')
        ++at;
    return at ? *at : 0;
}

qint64 decoderProcField(pid_t pid, const char* file, int field) {
    char text[1024];
    const char* at = procFields(pid, file, text);
    if (!at)
        return -1;
    // In stat, fields are counted after the program name.
    if (std::strcmp(file, "stat") == 0)
        field -= 2;
    for (int i = 0; i < field; ++i) {
        while (*at == ' ')
            ++at;
        while (*at && *at != ' ')
            ++at;
    }
    return std::strtoll(at, nullptr, 10);
}

qint64 decoderCpuMilliseconds(pid_t pid) {
    // utime and stime, the 14th and 15th fields, in clock ticks.
    const qint64 user = decoderProcField(pid, "stat", 13);
    const qint64 system = decoderProcField(pid, "stat", 14);
    if (user < 0 || system < 0)
        return -1;
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

qint64 decoderAddressBytes(pid_t pid) {
    const qint64 pages = decoderProcField(pid, "statm", 0);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

std::optional<DecoderProcess> takeDecoder(PictureOrigin origin, qint64 cpuMilliseconds, int session,
                                          bool* stopped) {
    DecoderPool& pool = decoderPool();
    std::optional<DecoderProcess> taken;
    {
        const std::lock_guard lock(pool.mutex);
        if (session < 0)
            session = pool.session;
        if (session != pool.session) {
            qCInfo(lcDecode, "a picture of a member who has signed out was given no decoder");
            return std::nullopt;
        }
        // The most recently used first: its pages are the warmest.
        for (auto decoder = pool.idle.rbegin(); decoder != pool.idle.rend(); ++decoder) {
            if (decoder->origin == origin && decoder->session == session) {
                taken = *decoder;
                pool.idle.erase(std::next(decoder).base());
                break;
            }
        }
    }
    if (taken) {
        wakeKeeper(pool);
        // It may have worked, spoken or been stopped while it waited: nothing asked it to. A stopped
        // decoder would never answer.
        const qint64 cpu = decoderCpuMilliseconds(taken->pid);
        const char state = decoderProcState(taken->pid);
        pollfd spoke{taken->socket, POLLIN, 0};
        const qint64 needsMs = cpuMilliseconds + kKernelCpuGraceSeconds * 1000;
        QString why;
        if (cpu < 0 || state == 0)
            why = QStringLiteral("it could not be measured");
        else if (state == 'Z' || state == 'X')
            why = QStringLiteral("it had ended");
        else if (state == 'T' || state == 't')
            why = QStringLiteral("it was stopped");
        else if (cpu - taken->cpuWhenIdle > kIdleCpuMs)
            why = QStringLiteral("it used %1 ms of processor time idle").arg(cpu - taken->cpuWhenIdle);
        else if (poll(&spoke, 1, 0) != 0)
            why = QStringLiteral("it spoke unasked");
        else if (taken->lifetimeCpuMs - cpu < needsMs)
            why = QStringLiteral("its processor time for life is spent (%1 of %2 s)")
                      .arg(cpu / 1000)
                      .arg(taken->lifetimeCpuMs / 1000);
        if (why.isEmpty())
            return taken;
        qCInfo(lcDecode, "an idle decoder was ended: %s", qPrintable(why));
        endProcess(*taken, nullptr);
    }
    return startDecoder(origin, session, stopped);
}

void giveBackDecoder(DecoderProcess decoder) {
    DecoderPool& pool = decoderPool();
    if (decoder.buffers.inputCapacity > size_t(decodewire::kKeptInputBytes))
        decoder.buffers.releaseInput();
    // Between pictures a decoder holds what it held when it got ready, and the mapping of its kept
    // bytes: whatever else it kept (memory, an fd it was handed and the pages behind it) ends it.
    // Its limits come down to that, so that it cannot take more while it waits.
    const qint64 idleAddress = decoder.readyAddressBytes + decodewire::kKeptInputBytes + kIdleGrowthBytes;
    const qint64 address = decoderAddressBytes(decoder.pid);
    const qint64 cpu = decoderCpuMilliseconds(decoder.pid);
    QString why;
    if (address <= 0 || cpu < 0)
        why = QStringLiteral("it could not be measured");
    else if (address > idleAddress)
        why = QStringLiteral("it held %1 MiB more memory than when it got ready")
                  .arg((address - decoder.readyAddressBytes) >> 20);
    else if (openFds(decoder.pid) != decoder.readyFds)
        why = QStringLiteral("it held other fds than when it got ready");
    else if (!setDecoderLimit(decoder.pid, RLIMIT_AS, rlim_t(idleAddress)) ||
             !setDecoderLimit(decoder.pid, RLIMIT_CPU, rlim_t(cpu / 1000 + kKernelCpuGraceSeconds)))
        why = QStringLiteral("its limits could not be set");
    setDecoderBusy(decoder.pid, false);
    {
        const std::lock_guard lock(pool.mutex);
        if (why.isEmpty() && decoder.session != pool.session)
            why = QStringLiteral("the member signed out");
    }
    if (!why.isEmpty()) {
        qCInfo(lcDecode, "a decoder was ended after its picture: %s", qPrintable(why));
        endProcess(decoder, nullptr);
        return;
    }
    {
        const std::lock_guard lock(pool.mutex);
        decoder.idleSince = pool.clock.elapsed();
        decoder.cpuWhenIdle = cpu;
        decoder.pagesHeld = true;
        pool.idle.push_back(decoder);
    }
    wakeKeeper(pool);
}

void endDecoder(DecoderProcess& decoder, DecodeReport* report) {
    endProcess(decoder, report);
}

void setDecoderBusy(pid_t pid, bool busy) {
    DecoderPool& pool = decoderPool();
    const std::lock_guard lock(pool.mutex);
    pool.busy.removeOne(qint64(pid));
    if (busy)
        pool.busy.append(qint64(pid));
}

QString decoderProgram() {
    DecoderPool& pool = decoderPool();
    const std::lock_guard lock(pool.mutex);
    return programLocked(pool);
}

void setDecoderProgram(const QString& program) {
    DecoderPool& pool = decoderPool();
    {
        const std::lock_guard lock(pool.mutex);
        pool.program = program;
        pool.startRefusedUntil = -1;
    }
    endIdleDecoders();
}

QList<qint64> decoderProcesses(bool busyOnly) {
    DecoderPool& pool = decoderPool();
    const std::lock_guard lock(pool.mutex);
    return busyOnly ? pool.busy : pool.running;
}

void endIdleDecoders() {
    DecoderPool& pool = decoderPool();
    std::vector<DecoderProcess> idle;
    {
        const std::lock_guard lock(pool.mutex);
        idle.swap(pool.idle);
    }
    wakeKeeper(pool);
    for (DecoderProcess& decoder : idle)
        endProcess(decoder, nullptr);
}

int decoderSession() {
    DecoderPool& pool = decoderPool();
    const std::lock_guard lock(pool.mutex);
    return pool.session;
}

void endEveryDecoder() {
    DecoderPool& pool = decoderPool();
    {
        const std::lock_guard lock(pool.mutex);
        ++pool.session;
    }
    // The keeper ends the idle ones: the caller, the window's thread, waits for none.
    wakeKeeper(pool);
}

int decodersStarted() {
    DecoderPool& pool = decoderPool();
    const std::lock_guard lock(pool.mutex);
    return pool.started;
}

} // namespace skyvane
