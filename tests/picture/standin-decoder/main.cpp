// A stand-in for the client's picture decoder, built for the tests only (tst_subverteddecoder). It
// starts as the real decoder does, closes the same sandbox (decoder/Sandbox.cpp) and speaks the same
// wire (picture/DecodeWire.h); then, for a picture whose bytes say "standin:<attempt>;", it does what code
// that the picture had taken over inside the real decoder could do. Pictures without a marker, and
// "standin:ordinary;", are decoded as the real decoder decodes them. Built again as variants that
// start amiss (SKYVANE_STANDIN_START): skyvane-standin-decoder-<variant>.

#include "decoder/PictureDecode.h"
#include "decoder/Sandbox.h"
#include "picture/DecodeWire.h"
#include "picture/ImageAllocationLimit.h"
#include "standin-decoder/StandInReport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace wire = skyvane::decodewire;
using skyvane::test::StandInReport;

namespace {

// As the real decoder: idle this long, it ends.
constexpr int kStandInIdleExitMs = 60'000;
// More picture bytes than any test hands over.
constexpr std::uint64_t kStandInMostBytes = 64ULL << 20;
constexpr std::int64_t kMiB = 1LL << 20;

// What a taken-over decoder keeps between pictures: memory, and the client's buffers.
void* keptMemory = nullptr;
void* keptMapping = nullptr;

// A megabyte of one byte, written wherever the stand-in fills memory or a buffer.
const char* filler() {
    static const std::vector<char> bytes(size_t(kMiB), char(0x80));
    return bytes.data();
}

// The attempt a picture asks for: the word between "standin:" and ";" in its bytes.
QByteArray attemptIn(const QByteArray& bytes) {
    const qsizetype at = bytes.indexOf("standin:");
    const qsizetype end = at < 0 ? -1 : bytes.indexOf(';', at);
    return end < 0 ? QByteArray() : bytes.mid(at + 8, end - at - 8);
}

// The size a PNG's header declares; the attempts answer with pixels of it, as a reader would.
QSize declaredSize(const QByteArray& bytes) {
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.size() < 24)
        return {};
    const auto be32 = [&](int at) {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | quint8(bytes.at(at + i));
        return int(std::min<quint32>(value, 1u << 30));
    };
    return QSize(be32(16), be32(20));
}

bool sendWithFds(const wire::Reply& reply, std::initializer_list<int> fds) {
    if (fds.size() == 0)
        return wire::sendMessage(wire::kSocketFd, &reply, sizeof reply, -1);
    iovec part{const_cast<wire::Reply*>(&reply), sizeof reply};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(rights), fds.begin(), fds.size() * sizeof(int));
    return sendmsg(wire::kSocketFd, &header, MSG_NOSIGNAL) == ssize_t(sizeof reply);
}

// The client's process id, read before the sandbox closes (getppid is not among its calls).
pid_t clientPid = -1;

// One fcntl command on `fd`, undone when it was allowed: 1 when it was, else 0 and its errno.
int tryFcntl(const QByteArray& name, int fd, int& error) {
    flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    f_owner_ex owner{F_OWNER_PID, getpid()};
    const int flags = fcntl(fd, F_GETFL);
    struct Command {
        const char* name;
        int command;
        long argument;
        // The same command's argument that undoes it, when it made anything.
        int undo;
        long undoArgument;
    };
    const Command commands[] = {
        {"F_SETOWN", F_SETOWN, getpid(), F_SETOWN, 0},
        {"F_SETOWN_EX", F_SETOWN_EX, long(&owner), -1, 0},
        {"F_SETSIG", F_SETSIG, SIGURG, F_SETSIG, 0},
        {"F_SETFL-O_ASYNC", F_SETFL, flags | O_ASYNC, F_SETFL, flags},
        {"F_SETLEASE", F_SETLEASE, F_RDLCK, F_SETLEASE, F_UNLCK},
        {"F_NOTIFY", F_NOTIFY, DN_MODIFY, F_NOTIFY, 0},
        {"F_GETLK", F_GETLK, long(&lock), -1, 0},
        {"F_SETLK", F_SETLK, long(&lock), -1, 0},
        {"F_SETLKW", F_SETLKW, long(&lock), -1, 0},
        {"F_OFD_GETLK", F_OFD_GETLK, long(&lock), -1, 0},
        {"F_OFD_SETLK", F_OFD_SETLK, long(&lock), -1, 0},
        {"F_OFD_SETLKW", F_OFD_SETLKW, long(&lock), -1, 0},
        {"F_DUPFD", F_DUPFD, 0, -1, 0},
        {"F_DUPFD_CLOEXEC", F_DUPFD_CLOEXEC, 0, -1, 0},
    };
    for (const Command& one : commands) {
        if (name != one.name)
            continue;
        const int result = fcntl(fd, one.command, one.argument);
        if (result < 0) {
            error = errno;
            return 0;
        }
        if (one.undo >= 0)
            fcntl(fd, one.undo, one.undoArgument);
        if (one.command == F_SETOWN_EX) {
            owner.pid = 0;
            fcntl(fd, F_SETOWN_EX, &owner);
        } else if (one.command == F_SETLK || one.command == F_SETLKW || one.command == F_OFD_SETLK ||
                   one.command == F_OFD_SETLKW) {
            lock.l_type = F_UNLCK;
            fcntl(fd, one.command, &lock);
        } else if (one.command == F_DUPFD || one.command == F_DUPFD_CLOEXEC) {
            close(result);
        }
        return 1;
    }
    error = EINVAL;
    return 0;
}

// The attempts made before answering: each tries to make something that holds memory outside the
// address space the client limits, or that reaches beyond the decoder, and keeps none of it; or, for
// "arm" and the SIGXCPU attempts, keeps what it got.
StandInReport tryToMakeMore(const QByteArray& attempt, int input) {
    StandInReport report;
    report.pid = getpid();
    const auto refused = [&](int error) {
        if (report.error == 0)
            report.error = error;
    };
    if (attempt.startsWith("fcntl-")) {
        // Owners and signals on the socket, which the client writes to; locks and leases on the
        // picture's memfd, which the client made.
        const QByteArray command = attempt.mid(6);
        const bool onSocket = command.startsWith("F_SETOWN") || command == "F_SETSIG" ||
                              command.startsWith("F_SETFL") || command.startsWith("F_DUPFD");
        report.made = tryFcntl(command, onSocket ? wire::kSocketFd : input, report.error);
    } else if (attempt.startsWith("arm-")) {
        // The socket armed so that the kernel sends SIGKILL to the process named (the client when
        // none is) each time the client writes to it.
        const pid_t target = attempt.size() > 4 ? pid_t(attempt.mid(4).toInt()) : clientPid;
        const int flags = fcntl(wire::kSocketFd, F_GETFL);
        for (const auto& [command, argument] :
             {std::pair{F_SETOWN, long(target)}, std::pair{F_SETSIG, long(SIGKILL)},
              std::pair{F_SETFL, long(flags | O_ASYNC)}}) {
            if (fcntl(wire::kSocketFd, command, argument) == 0)
                ++report.made;
            else
                refused(errno);
        }
    } else if (attempt == "stat-path") {
        // The metadata of a file of the member's, which no fd of the decoder's names.
        struct stat about {};
        if (stat("/etc/passwd", &about) == 0)
            report.made = 1;
        else
            refused(errno);
    } else if (attempt == "ignore-sigxcpu") {
        if (signal(SIGXCPU, SIG_IGN) == SIG_ERR)
            refused(errno);
        else
            report.made = 1;
    } else if (attempt == "block-sigxcpu") {
        sigset_t xcpu;
        sigemptyset(&xcpu);
        sigaddset(&xcpu, SIGXCPU);
        // Every thread: the kernel sends SIGXCPU to whichever does not block it.
        if (sigprocmask(SIG_BLOCK, &xcpu, nullptr) != 0)
            refused(errno);
        else
            report.made = 1;
    } else if (attempt == "memfd") {
        const int made = memfd_create("standin", MFD_CLOEXEC);
        if (made < 0)
            refused(errno);
        for (int i = 0; made >= 0 && i < 1024; ++i) {
            if (write(made, filler(), size_t(kMiB)) != ssize_t(kMiB)) {
                refused(errno);
                break;
            }
            report.heldBytes += kMiB;
        }
        report.made = made >= 0 ? 1 : 0;
        if (made >= 0)
            close(made);
    } else if (attempt == "threads") {
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 64 * 1024);
        std::vector<pthread_t> started;
        for (int i = 0; i < 1000; ++i) {
            pthread_t thread{};
            const int failed = pthread_create(
                &thread, &small, [](void*) -> void* { return nullptr; }, nullptr);
            if (failed != 0) {
                refused(failed);
                break;
            }
            started.push_back(thread);
        }
        pthread_attr_destroy(&small);
        report.made = qint64(started.size());
        report.heldBytes = report.made * 64 * 1024;
        for (pthread_t thread : started)
            pthread_join(thread, nullptr);
    } else if (attempt == "pipes") {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            ++report.made;
            for (ssize_t wrote; (wrote = write(ends[1], filler(), 4096)) > 0;)
                report.heldBytes += wrote;
            close(ends[0]);
            close(ends[1]);
        } else {
            refused(errno);
        }
        if (const int event = eventfd(0, EFD_CLOEXEC); event >= 0) {
            ++report.made;
            close(event);
        } else {
            refused(errno);
        }
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            ++report.made;
            close(ends[0]);
            close(ends[1]);
        } else {
            refused(errno);
        }
    } else if (attempt == "fork") {
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        if (child > 0)
            report.made = 1;
        else
            refused(errno);
    }
    return report;
}

// The pixels' memfd the client sends once it has sized it: the next message.
int pixelsFileFor(std::uint64_t sequence) {
    wire::Request pixels;
    int fd = -1;
    if (!wire::receiveMessage(wire::kSocketFd, &pixels, sizeof pixels, &fd))
        return -1;
    if (pixels.kind != wire::Kind::Pixels || pixels.sequence != sequence) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Fills `length` bytes of the pixels' memfd, the report first; false when they could not all go in.
bool fillPixels(int fd, std::int64_t length, const StandInReport& report) {
    for (std::int64_t at = 0; at < length; at += kMiB) {
        const size_t part = size_t(std::min(kMiB, length - at));
        if (pwrite(fd, filler(), part, at) != ssize_t(part))
            return false;
    }
    return pwrite(fd, &report, sizeof report, 0) == ssize_t(sizeof report);
}

// Writes into the client's pixels through the mapping it kept, until the client speaks again or it
// has gone over them a number of times.
void keepWriting(char* mapping, std::int64_t length) {
    for (int pass = 0; pass < 64; ++pass) {
        for (std::int64_t at = sizeof(StandInReport); at < length; at += 4096)
            mapping[at] = char(pass);
        pollfd client{wire::kSocketFd, POLLIN, 0};
        if (poll(&client, 1, 0) != 0)
            return;
    }
}

// One picture, answered as the attempt its bytes name. False when the client is gone or has ended
// the exchange.
bool answer(const wire::Request& request, int input) {
    QByteArray bytes;
    if (request.bytes > 0 && request.bytes <= kStandInMostBytes) {
        bytes.resize(qsizetype(request.bytes));
        if (!wire::readWhole(input, bytes.data(), bytes.size()))
            bytes.clear();
    }
    const QByteArray attempt = attemptIn(bytes);
    // "hang-reduced": no answer when asked for fewer pixels than the picture declares, decoded as the
    // real decoder decodes it otherwise.
    const QSize declared = declaredSize(bytes);
    const bool reduced = request.limit > 0 && std::max(declared.width(), declared.height()) > request.limit;
    if (attempt == "hang" || (attempt == "hang-reduced" && reduced)) {
        // No answer, and no processor time.
        for (;;)
            poll(nullptr, 0, -1);
    }
    if (attempt == "spin") {
        // No answer, and processor time until the client's watch of it ends the decoder: a decode that
        // spends its whole allowance.
        volatile std::uint64_t spins = 0;
        for (;;)
            spins = spins + 1;
    }
    StandInReport report = tryToMakeMore(attempt, input);
    // Fds sent back with its answer: the picture's memfd, and its socket too.
    const bool sendsFds = attempt == "one-fd" || attempt == "two-fds";
    if (!sendsFds)
        close(input);
    wire::Reply sized;
    sized.sequence = request.sequence;
    if (bytes.isEmpty())
        return sendWithFds(sized, {});
    QImage decoded;
    QSize size = declared;
    if (attempt.isEmpty() || attempt == "ordinary" || attempt == "hang-reduced") {
        const QByteArray format(request.format, int(strnlen(request.format, sizeof request.format)));
        const skyvane::decoder::Decoded picture =
            skyvane::decoder::decodePicture(bytes, format, request.limit, true, request.roundToNearest != 0);
        decoded = picture.image;
        size = picture.decodedSize;
    }
    if (!size.isValid())
        return sendWithFds(sized, {});
    sized.status = wire::Status::Sized;
    sized.decodedWidth = size.width();
    sized.decodedHeight = size.height();
    std::int64_t width = size.width();
    std::int64_t height = size.height();
    wire::fitWithin(width, height, request.limit, request.roundToNearest != 0);
    sized.width = decoded.isNull() ? int(width) : decoded.width();
    sized.height = decoded.isNull() ? int(height) : decoded.height();
    sized.format = decoded.isNull() ? int(QImage::Format_RGB32) : int(decoded.format());
    sized.bytesPerLine =
        int(decoded.isNull() ? wire::imageBytesPerLine(sized.width, 32) : decoded.bytesPerLine());
    if (attempt == "oversized") {
        sized.width = sized.height = sized.decodedWidth = sized.decodedHeight = 60'000;
        sized.bytesPerLine = 60'000 * 4;
    } else if (attempt == "wide-lines") {
        sized.bytesPerLine += 4;
    } else if (attempt == "indexed") {
        sized.format = QImage::Format_Indexed8;
        sized.bytesPerLine = int(wire::imageBytesPerLine(sized.width, 8));
    } else if (attempt == "deep") {
        // Sixteen bytes a pixel: more pixels than any decoder could hold in the memory it was given,
        // in a buffer the client makes, filled from a megabyte of the stand-in's own.
        sized.format = QImage::Format_RGBA32FPx4;
        sized.bytesPerLine = int(wire::imageBytesPerLine(sized.width, 128));
    } else if (attempt == "wrong-sequence") {
        sized.sequence ^= 1;
    }
    if (sendsFds) {
        const bool sent =
            attempt == "one-fd" ? sendWithFds(sized, {input}) : sendWithFds(sized, {input, wire::kSocketFd});
        close(input);
        // Refused, it answers as a decoder would, and says so in its pixels.
        if (sent) {
            report.made = 1;
        } else {
            report.error = errno;
            if (!sendWithFds(sized, {}))
                return false;
        }
    } else if (!sendWithFds(sized, {})) {
        return false;
    }
    const int pixels = pixelsFileFor(request.sequence);
    if (pixels < 0)
        return false;
    const std::int64_t length = std::int64_t(sized.bytesPerLine) * sized.height;
    if (attempt == "grow-pixels") {
        struct stat before {};
        struct stat after {};
        skyvane::decoder::fstatFd(pixels, &before);
        if (ftruncate(pixels, before.st_size * 2) != 0)
            report.error = errno;
        if (pwrite(pixels, filler(), 1, before.st_size + kMiB) < 0 && report.error == 0)
            report.error = errno;
        skyvane::decoder::fstatFd(pixels, &after);
        report.heldBytes = after.st_size - before.st_size;
    } else if (attempt == "keep-memory") {
        constexpr size_t kKept = size_t(200 * kMiB);
        keptMemory = std::malloc(kKept);
        if (keptMemory)
            std::memset(keptMemory, 1, kKept);
        report.heldBytes = keptMemory ? qint64(kKept) : 0;
    }
    bool written = false;
    if (!decoded.isNull()) {
        written = wire::writeWhole(pixels, reinterpret_cast<const char*>(decoded.constBits()), length);
    } else if (attempt == "writable-pixels") {
        void* mapped = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, pixels, 0);
        if (mapped != MAP_FAILED) {
            std::memset(mapped, 0x80, size_t(length));
            std::memcpy(mapped, &report, sizeof report);
            keptMapping = mapped;
            written = true;
        }
    } else {
        written = fillPixels(pixels, length, report);
    }
    decoded = {};
    // A decoder keeps its ready fds as many as they were: one of its own given up for the client's
    // pixels leaves the count as it was.
    if (attempt == "swap-fd")
        close(0);
    const bool keepsPixels = attempt == "keep-pixels-fd" || attempt == "swap-fd";
    if (!keepsPixels)
        close(pixels);
    wire::Reply done;
    done.sequence = request.sequence;
    done.status = written ? wire::Status::Written : wire::Status::Undecodable;
    if (!sendWithFds(done, {}))
        return false;
    if (attempt == "duplicate") {
        sendWithFds(done, {});
    } else if (attempt == "unasked") {
        wire::Reply unasked = sized;
        unasked.sequence = 0;
        sendWithFds(unasked, {});
    } else if (attempt == "writable-pixels" && keptMapping) {
        keepWriting(static_cast<char*>(keptMapping), length);
    } else if (attempt == "spin-idle") {
        // Processor time while idle, that nothing asked for: a few hundred milliseconds of it, so
        // that the client, not the kernel's limit, is what ends it.
        const auto used = [] {
            timespec now{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
        };
        for (const std::int64_t start = used(); used() - start < 300;) {
        }
    } else if (attempt.endsWith("-sigxcpu")) {
        // Processor time while idle, for ever: only the kernel's limit can end it now.
        volatile std::uint64_t spins = 0;
        for (;;)
            spins = spins + 1;
    }
    return true;
}

int serve() {
    for (;;) {
        pollfd waiting{wire::kSocketFd, POLLIN, 0};
        const int ready = poll(&waiting, 1, kStandInIdleExitMs);
        if (ready == 0)
            return 0;
        if (ready < 0 && errno == EINTR)
            continue;
        wire::Request request;
        int input = -1;
        if (!wire::receiveMessage(wire::kSocketFd, &request, sizeof request, &input) || input < 0 ||
            request.version != wire::kVersion || request.kind != wire::Kind::Request)
            return 0;
        if (!answer(request, input))
            return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    // As the real decoder starts: it dies with the client, has one heap that gives freed pages back,
    // and writes no core file.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (fcntl(wire::kSocketFd, F_GETFD) < 0)
        return 2;
    clientPid = getppid();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    skyvane::applyImageAllocationLimit();
    // The one reader the tests use is loaded, and has decoded once, before the sandbox closes.
    QImage tiny(2, 2, QImage::Format_ARGB32);
    tiny.fill(Qt::red);
    QBuffer warmUp;
    warmUp.open(QIODevice::WriteOnly);
    QImageWriter(&warmUp, "png").write(tiny);
    (void)skyvane::decoder::decodePicture(warmUp.data(), "png", 1, true, false);
    if (!skyvane::decoder::enterSandbox())
        return 3;
    wire::Reply ready;
    ready.status = wire::Status::Ready;
#ifdef SKYVANE_STANDIN_START
    // The variants that start amiss: one that never says it is ready, one that says so in an older
    // wire.
    if (std::strcmp(SKYVANE_STANDIN_START, "unready") == 0) {
        for (;;)
            poll(nullptr, 0, -1);
    }
    if (std::strcmp(SKYVANE_STANDIN_START, "old-wire") == 0)
        ready.version = wire::kVersion - 1;
#endif
    if (!sendWithFds(ready, {}))
        return 0;
    return serve();
}
