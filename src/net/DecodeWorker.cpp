#include "net/DecodeWorker.h"

#include "net/DecodeWire.h"
#include "net/ModuleDirectory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace skyvane {

namespace {

Q_LOGGING_CATEGORY(lcDecode, "skyvane.decode")

// A decoder idle this long is not given another picture but ended; the decoder itself ends after
// twice as long (decoder/main.cpp), so it never ends with a picture on its way to it.
constexpr qint64 kIdleReuseMs = 30'000;
// Address space a decode may take beyond its memory, reserved but barely touched: the allocator's
// and the libraries' own mappings as they grow.
constexpr qint64 kThreadAddressSlack = 32LL << 20;
// Should the processor-time watch below not end a decoder (the client stopped, say), the kernel's
// limit does, this much later.
constexpr qint64 kKernelCpuGraceSeconds = 2;
// A decoder loads Qt and its image readers before it takes a picture: a second, or many on a
// loaded machine.
constexpr int kStartMs = 60'000;
// How often a decode's processor time is looked at while the decoder is busy.
constexpr int kWatchIntervalMs = 20;
// A decoder that uses no processor time and gives no answer is waiting on nothing a picture can
// give it: it is ended after this much wall time on top of its processor time, far longer than a
// loaded machine delays any decode.
constexpr qint64 kStallMs = 60'000;

struct DecoderProcess {
    pid_t pid = -1;
    int socket = -1;
    qint64 idleSince = 0;
    // The memfd the client copies a picture's bytes into for this decoder, kept between pictures:
    // making its pages for each picture anew took longer than the copy.
    int input = -1;
    void* inputMap = nullptr;
    size_t inputCapacity = 0;
};

void releaseInput(DecoderProcess& worker) {
    if (worker.inputMap)
        munmap(worker.inputMap, worker.inputCapacity);
    if (worker.input >= 0)
        close(worker.input);
    worker.input = -1;
    worker.inputMap = nullptr;
    worker.inputCapacity = 0;
}

// The decoder's input memfd holding `bytes`, or -1. Its size is sealed, so that the decoder cannot
// cut it short under the client's mapping; its contents are the client's to write.
int fillInput(DecoderProcess& worker, const QByteArray& bytes) {
    const size_t needed = size_t(bytes.size());
    if (needed > worker.inputCapacity) {
        releaseInput(worker);
        const size_t capacity = (needed + (1u << 20) - 1) & ~size_t((1u << 20) - 1);
        worker.input = memfd_create("skyvane-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        void* mapped = MAP_FAILED;
        if (worker.input >= 0 && ftruncate(worker.input, off_t(capacity)) == 0 &&
            fcntl(worker.input, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
            mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, worker.input, 0);
        if (mapped == MAP_FAILED) {
            releaseInput(worker);
            return -1;
        }
        worker.inputMap = mapped;
        worker.inputCapacity = capacity;
    }
    std::memcpy(worker.inputMap, bytes.constData(), needed);
    return worker.input;
}

struct DecoderPool {
    QMutex mutex;
    QString program;
    // Whether the program was found and trusted, and the reason it was not (logged once).
    bool checked = false;
    bool usable = false;
    std::vector<DecoderProcess> idle;
    QList<qint64> running;
    QElapsedTimer clock;
};

DecoderPool& decoderPool() {
    static DecoderPool* shared = [] {
        auto* created = new DecoderPool;
        created->clock.start();
        return created;
    }();
    return *shared;
}

thread_local DecodeReport lastReport;

// Ends the decoder; into `report`, what it took in its life past the processor time already there.
void endWorker(DecoderProcess& worker, DecodeReport* report = nullptr) {
    if (worker.pid > 0) {
        kill(worker.pid, SIGKILL);
        rusage usage{};
        while (wait4(worker.pid, nullptr, 0, &usage) < 0 && errno == EINTR) {
        }
        if (report) {
            report->ended = true;
            report->peakResidentKiB = usage.ru_maxrss;
            report->cpuMilliseconds = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000 -
                                      report->cpuMilliseconds;
        }
        DecoderPool& shared = decoderPool();
        const QMutexLocker lock(&shared.mutex);
        shared.running.removeOne(qint64(worker.pid));
    }
    if (worker.socket >= 0)
        close(worker.socket);
    releaseInput(worker);
    worker = DecoderProcess{};
}

QString programLocked(DecoderPool& shared) {
    return shared.program.isEmpty() ? QDir(moduleDirectory()).filePath(QStringLiteral("skyvane-decoder"))
                                    : shared.program;
}

// The program's canonical path when it may be run, else empty after saying why, once.
QString checkedProgram(DecoderPool& shared) {
    const QString path = programLocked(shared);
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    QString problem;
    if (!file.exists())
        problem = QStringLiteral("no %1").arg(path);
    else if (const QString untrusted = untrustedModulePath(real); !untrusted.isEmpty())
        problem = QStringLiteral("%1 may be changed by someone other than this user or root").arg(untrusted);
    else if (!file.isExecutable())
        problem = QStringLiteral("%1 is not executable").arg(real);
    if (!shared.checked && !problem.isEmpty())
        qCWarning(lcDecode, "pictures cannot be decoded: the picture decoder is missing or refused (%s)",
                  qPrintable(problem));
    shared.checked = true;
    shared.usable = problem.isEmpty();
    return shared.usable ? real : QString();
}

std::optional<decodewire::Reply> receiveReply(int socket, int& fd);

std::optional<DecoderProcess> startWorker() {
    DecoderPool& shared = decoderPool();
    QByteArray program;
    {
        const QMutexLocker lock(&shared.mutex);
        if (shared.checked && !shared.usable)
            return std::nullopt;
        program = QFile::encodeName(checkedProgram(shared));
    }
    if (program.isEmpty())
        return std::nullopt;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    // Above the fd the decoder expects it on, so that placing it there clears its close-on-exec.
    const int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, decodewire::kSocketFd + 1);
    close(ends[1]);
    if (theirs < 0) {
        close(ends[0]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, decodewire::kSocketFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A pool thread may block signals the decoder needs: it starts with none blocked and every
    // signal at its default.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(theirs);
    if (failed != 0) {
        close(ends[0]);
        qCWarning(lcDecode, "the picture decoder did not start: %s", strerror(failed));
        return std::nullopt;
    }
    {
        const QMutexLocker lock(&shared.mutex);
        shared.running.append(qint64(pid));
    }
    DecoderProcess started{pid, ends[0], 0};
    // Its readers are loaded before any limit is set: the limits are for what a picture takes.
    pollfd ready{started.socket, POLLIN, 0};
    int fd = -1;
    std::optional<decodewire::Reply> hello;
    if (poll(&ready, 1, kStartMs) == 1)
        hello = receiveReply(started.socket, fd);
    if (fd >= 0)
        close(fd);
    if (!hello || hello->status != decodewire::Status::Decoded) {
        qCWarning(lcDecode, "the picture decoder did not get ready");
        endWorker(started);
        return std::nullopt;
    }
    return started;
}

// An idle decoder, or a new one.
std::optional<DecoderProcess> takeWorker() {
    DecoderPool& shared = decoderPool();
    std::vector<DecoderProcess> stale;
    std::optional<DecoderProcess> taken;
    {
        const QMutexLocker lock(&shared.mutex);
        const qint64 now = shared.clock.elapsed();
        while (!shared.idle.empty()) {
            DecoderProcess worker = shared.idle.back();
            shared.idle.pop_back();
            if (now - worker.idleSince < kIdleReuseMs) {
                taken = worker;
                break;
            }
            stale.push_back(worker);
        }
        // The rest are older still.
        if (taken) {
            auto firstFresh =
                std::find_if(shared.idle.begin(), shared.idle.end(), [&](const DecoderProcess& worker) {
                    return now - worker.idleSince < kIdleReuseMs;
                });
            stale.insert(stale.end(), shared.idle.begin(), firstFresh);
            shared.idle.erase(shared.idle.begin(), firstFresh);
        }
    }
    for (DecoderProcess& worker : stale)
        endWorker(worker);
    return taken ? taken : startWorker();
}

void giveBack(DecoderProcess worker) {
    if (worker.inputCapacity > size_t(decodewire::kKeptInputBytes))
        releaseInput(worker);
    DecoderPool& shared = decoderPool();
    const QMutexLocker lock(&shared.mutex);
    worker.idleSince = shared.clock.elapsed();
    shared.idle.push_back(worker);
}

// Fields of /proc/<pid>/stat and statm; -1 when they cannot be read.
qint64 decoderProcField(pid_t pid, const char* file, int field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), file);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    // In stat, the program name in parentheses may hold spaces: fields are counted after it.
    const char* at = text;
    if (std::strcmp(file, "stat") == 0) {
        at = std::strrchr(text, ')');
        if (!at)
            return -1;
        ++at;
        field -= 2;
    }
    for (int i = 0; i < field; ++i) {
        while (*at == ' ')
            ++at;
        while (*at && *at != ' ')
            ++at;
    }
    return std::strtoll(at, nullptr, 10);
}

qint64 cpuMilliseconds(pid_t pid) {
    // utime and stime, the 14th and 15th fields, in clock ticks.
    const qint64 user = decoderProcField(pid, "stat", 13);
    const qint64 system = decoderProcField(pid, "stat", 14);
    if (user < 0 || system < 0)
        return -1;
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// The decoder's peak of resident memory, reset before each picture so that it is the picture's.
void resetPeakResident(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/clear_refs", int(pid));
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!write(fd, "5", 1);
        close(fd);
    }
}

qint64 peakResidentKiB(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    QFile status(QString::fromLatin1(path));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool setDecoderLimit(pid_t pid, int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return prlimit(pid, __rlimit_resource(resource), &limit, nullptr) == 0;
}

// The decoder's limits for one picture, from what it holds and has used so far.
bool limitWorker(pid_t pid, const DecodeLimits& limits, quint64 inputBytes, qint64& cpuAtStart) {
    const qint64 pages = decoderProcField(pid, "statm", 0);
    cpuAtStart = cpuMilliseconds(pid);
    if (pages < 0 || cpuAtStart < 0)
        return false;
    // The picture's bytes are mapped in the decoder: they take none of what its decode may hold.
    const qint64 addressSpace =
        pages * sysconf(_SC_PAGESIZE) + qint64(inputBytes) + limits.memoryBytes + kThreadAddressSlack;
    const rlim_t cpuSeconds =
        rlim_t((cpuAtStart + limits.cpuMilliseconds + 999) / 1000 + kKernelCpuGraceSeconds);
    // Only the soft limits move: the decoder may not raise them (its sandbox), and a hard limit once
    // lowered could not be raised again for the next picture. Past its soft processor limit the
    // kernel ends the decoder with SIGXCPU.
    return setDecoderLimit(pid, RLIMIT_AS, rlim_t(addressSpace), RLIM_INFINITY) &&
           setDecoderLimit(pid, RLIMIT_CPU, cpuSeconds, RLIM_INFINITY);
}

bool sendRequest(int socket, const decodewire::Request& request, int fd) {
    return decodewire::sendMessage(socket, &request, sizeof request, fd);
}

enum class DecoderWait { Answered, Ended };

// Waits for the decoder's answer, ending it once its processor time for this picture passes the
// limit, or once it has stalled.
DecoderWait awaitAnswer(const DecoderProcess& worker, qint64 cpuAtStart, qint64 cpuLimitMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd answer{worker.socket, POLLIN, 0};
        const int ready = poll(&answer, 1, kWatchIntervalMs);
        if (ready > 0)
            return DecoderWait::Answered;
        if (ready < 0 && errno != EINTR)
            return DecoderWait::Ended;
        const qint64 used = cpuMilliseconds(worker.pid) - cpuAtStart;
        if (used < 0 || used > cpuLimitMs || waited.elapsed() > cpuLimitMs + kStallMs) {
            qCInfo(lcDecode, "a picture's decoder was ended after %lld ms of processor time",
                   static_cast<long long>(used));
            return DecoderWait::Ended;
        }
    }
}

struct DecodedPixelsMapping {
    void* address;
    size_t length;
};

void unmapPixels(void* info) {
    auto* mapping = static_cast<DecodedPixelsMapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// The pixels a decoder sent, once they are checked to be all there: small ones copied out of the
// memfd the decoder writes again for its next picture, large ones mapped once it is sealed, so
// that the decoder can no longer change them under the image.
QImage receivedPixels(const decodewire::Reply& reply, int fd) {
    const auto format = QImage::Format(reply.format);
    if (reply.width < 1 || reply.height < 1 || reply.format <= QImage::Format_Invalid ||
        reply.format >= QImage::NImageFormats || format == QImage::Format_Indexed8 ||
        format == QImage::Format_Mono || format == QImage::Format_MonoLSB)
        return {};
    const qint64 minimumLine = (qint64(reply.width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    if (reply.bytesPerLine < minimumLine || reply.bytesPerLine % 4 != 0)
        return {};
    const qint64 length = qint64(reply.bytesPerLine) * reply.height;
    if (length <= decodewire::kCopiedPixelBytes) {
        void* copy = std::malloc(size_t(length));
        if (!copy || !decodewire::readWhole(fd, static_cast<char*>(copy), length)) {
            std::free(copy);
            return {};
        }
        return QImage(
            static_cast<uchar*>(copy), reply.width, reply.height, reply.bytesPerLine, format,
            [](void* data) { std::free(data); }, copy);
    }
    struct stat about {};
    const int seals = fcntl(fd, F_GET_SEALS);
    constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_WRITE;
    if (fstat(fd, &about) != 0 || about.st_size < length || seals < 0 || (seals & kNeeded) != kNeeded)
        return {};
    // Private: the image may be drawn on, and that stays the client's own.
    void* address = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED)
        return {};
    auto* mapping = new DecodedPixelsMapping{address, size_t(length)};
    return QImage(static_cast<uchar*>(address), reply.width, reply.height, reply.bytesPerLine, format,
                  &unmapPixels, mapping);
}

std::optional<decodewire::Reply> receiveReply(int socket, int& fd) {
    decodewire::Reply reply;
    if (!decodewire::receiveMessage(socket, &reply, sizeof reply, fd, MSG_DONTWAIT) ||
        reply.version != decodewire::kVersion)
        return std::nullopt;
    return reply;
}

struct DecodeRoomState {
    QMutex mutex;
    QWaitCondition freed;
    qint64 held = 0;
};

DecodeRoomState& decodeRoom() {
    static DecodeRoomState shared;
    return shared;
}

} // namespace

qint64 decodeCpuMilliseconds(qint64 pixels) {
    // The slowest ordinary decodes measured, per pixel of the picture, on the development machine: a
    // 6000 x 4000 16-bit PNG reduced to 4096 (44 ns a pixel), an 8256 x 5504 4:4:4 progressive JPEG
    // at actual pixels (38 ns), a 6000 x 4000 LZW TIFF (35 ns); times four for a slower processor
    // and margin; and a base for the decoder's fixed costs, far above the few milliseconds a small
    // picture takes. 50 Mpx: 9.5 s.
    constexpr qint64 kBaseMs = 500;
    constexpr qint64 kNanosecondsPerPixel = 180;
    return kBaseMs + pixels * kNanosecondsPerPixel / 1'000'000;
}

namespace {

// One request to a decoder: `size` bytes of the fd `inputFor` gives it (its own memfd filled with
// the picture, or a picture file), at `limit`.
WorkerDecode decodeFile(const std::function<int(DecoderProcess&)>& inputFor, quint64 size,
                        const QByteArray& format, int limit, const DecodeLimits& limits,
                        bool roundToNearest = false) {
    if (size == 0 || format.size() >= int(sizeof(decodewire::Request::format)))
        return {};
    lastReport = DecodeReport{};
    std::optional<DecoderProcess> worker = takeWorker();
    if (!worker)
        return {};
    const int input = inputFor(*worker);
    if (input < 0) {
        endWorker(*worker);
        return {};
    }
    resetPeakResident(worker->pid);
    qint64 cpuAtStart = 0;
    decodewire::Request request;
    request.limit = limit;
    request.roundToNearest = roundToNearest ? 1 : 0;
    request.bytes = size;
    std::memcpy(request.format, format.constData(), size_t(format.size()));
    const bool limited = limitWorker(worker->pid, limits, size, cpuAtStart);
    // endWorker() counts from here.
    lastReport.cpuMilliseconds = cpuAtStart;
    if (!limited || !sendRequest(worker->socket, request, input) ||
        awaitAnswer(*worker, cpuAtStart, limits.cpuMilliseconds) != DecoderWait::Answered) {
        endWorker(*worker, &lastReport);
        return {};
    }
    int pixels = -1;
    const std::optional<decodewire::Reply> reply = receiveReply(worker->socket, pixels);
    WorkerDecode decoded;
    bool answered = false;
    if (reply && reply->status == decodewire::Status::Decoded) {
        decoded.decodedSize = QSize(reply->decodedWidth, reply->decodedHeight);
        if (limit == decodewire::kCheckOnly)
            answered = decoded.decodedSize.isValid();
        else if (pixels >= 0)
            answered = !(decoded.image = receivedPixels(*reply, pixels)).isNull();
    }
    if (pixels >= 0)
        close(pixels);
    // A decoder that failed a picture may have been left in any state by it: the next picture gets a
    // new one.
    if (answered) {
        lastReport.peakResidentKiB = peakResidentKiB(worker->pid);
        lastReport.cpuMilliseconds = cpuMilliseconds(worker->pid) - cpuAtStart;
        giveBack(*worker);
        return decoded;
    }
    endWorker(*worker, &lastReport);
    return {};
}

} // namespace

WorkerDecode decodeInWorker(const QByteArray& bytes, const QByteArray& format, int limit,
                            const DecodeLimits& limits, bool roundToNearest) {
    if (bytes.isEmpty() || limit < 0)
        return {};
    return decodeFile([&](DecoderProcess& worker) { return fillInput(worker, bytes); }, quint64(bytes.size()),
                      format, limit, limits, roundToNearest);
}

namespace {

// A reader knows its format from the first bytes: no more of a file of any size is handed over.
constexpr qint64 kHeaderBytes = 16LL << 20;
// Reading a header takes what a small picture's decode does.
DecodeLimits headerLimits() {
    return {kHeaderBytes + (64LL << 20), decodeCpuMilliseconds(0)};
}

} // namespace

std::optional<QSize> pictureSize(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    const QByteArray header = bytes.first(std::min<qsizetype>(bytes.size(), kHeaderBytes));
    const WorkerDecode checked =
        decodeFile([&](DecoderProcess& worker) { return fillInput(worker, header); }, quint64(header.size()),
                   {}, decodewire::kCheckOnly, headerLimits());
    return checked.decodedSize.isValid() ? std::optional(checked.decodedSize) : std::nullopt;
}

std::optional<QSize> pictureFileSize(const QString& path) {
    const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return std::nullopt;
    struct stat about {};
    std::optional<QSize> size;
    if (fstat(file, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
        const WorkerDecode checked = decodeFile([file](DecoderProcess&) { return file; },
                                                quint64(std::min<qint64>(about.st_size, kHeaderBytes)), {},
                                                decodewire::kCheckOnly, headerLimits());
        if (checked.decodedSize.isValid())
            size = checked.decodedSize;
    }
    close(file);
    return size;
}

DecodeReport lastDecodeReport() {
    return lastReport;
}

QString decodeWorkerProgram() {
    DecoderPool& shared = decoderPool();
    const QMutexLocker lock(&shared.mutex);
    return programLocked(shared);
}

void setDecodeWorkerProgram(const QString& program) {
    DecoderPool& shared = decoderPool();
    {
        const QMutexLocker lock(&shared.mutex);
        shared.program = program;
        shared.checked = false;
    }
    endIdleDecodeWorkers();
}

QList<qint64> decodeWorkerProcesses() {
    DecoderPool& shared = decoderPool();
    const QMutexLocker lock(&shared.mutex);
    return shared.running;
}

void endIdleDecodeWorkers() {
    DecoderPool& shared = decoderPool();
    std::vector<DecoderProcess> idle;
    {
        const QMutexLocker lock(&shared.mutex);
        idle.swap(shared.idle);
    }
    for (DecoderProcess& worker : idle)
        endWorker(worker);
}

qint64 serverDecodeRoomBytes() {
    static const qint64 bytes = [] {
        const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        constexpr qint64 kGiB = 1LL << 30;
        return physical > 0 ? std::min(kGiB, physical / 4) : kGiB;
    }();
    return bytes;
}

DecodeRoomReservation::DecodeRoomReservation(qint64 bytes)
    : bytes_(std::clamp<qint64>(bytes, 0, serverDecodeRoomBytes())) {
    DecodeRoomState& shared = decodeRoom();
    const QMutexLocker lock(&shared.mutex);
    while (shared.held + bytes_ > serverDecodeRoomBytes())
        shared.freed.wait(&shared.mutex);
    shared.held += bytes_;
}

DecodeRoomReservation::~DecodeRoomReservation() {
    DecodeRoomState& shared = decodeRoom();
    const QMutexLocker lock(&shared.mutex);
    shared.held -= bytes_;
    shared.freed.wakeAll();
}

qint64 DecodeRoomReservation::held() {
    DecodeRoomState& shared = decodeRoom();
    const QMutexLocker lock(&shared.mutex);
    return shared.held;
}

} // namespace skyvane
