// The client's picture decoder: one process per picture decoded at a time (picture/PictureDecoder.h).
// It decodes what the client hands it and nothing else. The client sets its memory and processor
// limits before each picture and ends it past them, so whatever a reader does with hostile bytes
// ends here.

#include "decoder/PictureDecode.h"
#include "decoder/Sandbox.h"
#include "picture/DecodeWire.h"
#include "picture/ImageAllocationLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;

namespace {

// Idle this long, the decoder ends; the client takes no decoder idle for more than half of it
// (kIdleEndMs, DecoderProcess.h), so none ends while a picture is on its way.
constexpr int kIdleExitMs = 60'000;

// A GIF of one pixel: Qt writes none.
constexpr unsigned char kTinyGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00,
                                      0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// Qt scales and converts a large picture in parts on the threads of its global pool. They are all
// started here, before any limit is set, and kept: a thread started during a decode would need a
// stack its memory limit might refuse, and Qt would then wait for its part for ever.
void startPoolThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore go;
    QSemaphore finished;
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            go.acquire();
            finished.release();
        });
    started.acquire(threads);
    go.release(threads);
    // Not waitForDone(), which would end the threads.
    finished.acquire(threads);
}

// Every reader is loaded, and the common ones have decoded once, before the sandbox closes: a
// plugin is a library opened from a file, which the sandbox no longer allows.
void loadReaders() {
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        (void)reader.canRead();
        QImage tiny(2, 2, QImage::Format_ARGB32);
        tiny.fill(Qt::red);
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        if (QImageWriter(&written, format).write(tiny))
            (void)decoder::decodePicture(written.data(), format, 1, true, false);
    }
    (void)decoder::decodePicture(QByteArray(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif), "gif",
                                 0, true, false);
}

bool sendReply(const decodewire::Reply& reply) {
    return decodewire::sendMessage(decodewire::kSocketFd, &reply, sizeof reply, -1);
}

// The mapping of the picture bytes that came last: kept while the client sends its kept memfd
// (DecodeWire.h), so that it is made once rather than for each picture.
struct InputMapping {
    void* address = nullptr;
    size_t length = 0;
    dev_t device = 0;
    ino_t inode = 0;
};
InputMapping keptInput;

// The picture bytes in `fd`, mapped whole so that the reader takes no fault a page; null when they
// cannot be. A mapping other than the kept one is the caller's to unmap.
const char* mappedInput(int fd, const struct stat& about, quint64 bytes) {
    if (keptInput.address && about.st_dev == keptInput.device && about.st_ino == keptInput.inode &&
        keptInput.length >= bytes)
        return static_cast<const char*>(keptInput.address);
    if (keptInput.address)
        munmap(keptInput.address, keptInput.length);
    keptInput = {};
    const int seals = fcntl(fd, F_GET_SEALS);
    const bool keep = seals >= 0 && (seals & F_SEAL_SHRINK) && about.st_size <= decodewire::kKeptInputBytes;
    const size_t length = keep ? size_t(about.st_size) : size_t(bytes);
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    if (keep)
        keptInput = {mapped, length, about.st_dev, about.st_ino};
    return static_cast<const char*>(mapped);
}

// The client's memfd for the pixels, once it has sized it for them: the next message.
int awaitPixelsFile(std::uint64_t sequence) {
    decodewire::Request pixels;
    int fd = -1;
    if (!decodewire::receiveMessage(decodewire::kSocketFd, &pixels, sizeof pixels, &fd))
        return -1;
    if (pixels.version != decodewire::kVersion || pixels.kind != decodewire::Kind::Pixels ||
        pixels.sequence != sequence) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// One picture: its bytes mapped from `input`, decoded, its size told, and its pixels written into
// the memfd the client then sends. Everything the picture took (its bytes' fd and mapping, the
// decoded image) is given back before the last answer, so that the decoder holds then what it held
// before the picture, as the client checks. False when the client is gone.
bool decodeOne(const decodewire::Request& request, int input) {
    decodewire::Reply reply;
    reply.sequence = request.sequence;
    const char* mapped = nullptr;
    const auto release = [&] {
        if (mapped && mapped != keptInput.address)
            munmap(const_cast<char*>(mapped), request.bytes);
        mapped = nullptr;
        if (input >= 0)
            close(input);
        input = -1;
    };
    const auto answer = [&](const decodewire::Reply& last) {
        release();
        return sendReply(last);
    };
    struct stat about {};
    if (request.version != decodewire::kVersion || request.kind != decodewire::Kind::Request ||
        request.bytes == 0 || decoder::fstatFd(input, &about) != 0 ||
        quint64(about.st_size) < request.bytes ||
        request.bytes > quint64(std::numeric_limits<qsizetype>::max()))
        return answer(reply);
    mapped = mappedInput(input, about, request.bytes);
    if (!mapped)
        return answer(reply);
    const QByteArray bytes = QByteArray::fromRawData(mapped, qsizetype(request.bytes));
    const QByteArray format(request.format, int(strnlen(request.format, sizeof request.format)));
    decoder::Decoded decoded = decoder::decodePicture(bytes, format, request.limit, request.upright != 0,
                                                      request.roundToNearest != 0);
    release();
    if (decoded.image.isNull()) {
        if (decoded.cut)
            reply.status = decodewire::Status::Cut;
        return answer(reply);
    }
    reply.status = decodewire::Status::Sized;
    reply.width = decoded.image.width();
    reply.height = decoded.image.height();
    reply.bytesPerLine = int(decoded.image.bytesPerLine());
    reply.format = int(decoded.image.format());
    reply.decodedWidth = decoded.decodedSize.width();
    reply.decodedHeight = decoded.decodedSize.height();
    reply.colour = decoded.profileUnread  ? decodewire::Colour::ProfileUnread
                   : decoded.turnedToSRgb ? decodewire::Colour::TurnedToSRgb
                                          : decodewire::Colour::AsStored;
    if (!sendReply(reply))
        return false;
    const int pixels = awaitPixelsFile(request.sequence);
    if (pixels < 0)
        return false;
    const bool written = decodewire::writeWhole(
        pixels, reinterpret_cast<const char*>(decoded.image.constBits()), decoded.image.sizeInBytes());
    close(pixels);
    decoded = {};
    decodewire::Reply done;
    done.sequence = request.sequence;
    done.status = written ? decodewire::Status::Written : decodewire::Status::Undecodable;
    return sendReply(done);
}

int serve() {
    for (;;) {
        pollfd waiting{decodewire::kSocketFd, POLLIN, 0};
        const int ready = poll(&waiting, 1, kIdleExitMs);
        if (ready == 0)
            return 0;
        if (ready < 0 && errno == EINTR)
            continue;
        decodewire::Request request;
        int input = -1;
        // The client speaks only in requests with their bytes: anything else, or its going, ends this.
        if (!decodewire::receiveMessage(decodewire::kSocketFd, &request, sizeof request, &input) || input < 0)
            return 0;
        if (!decodeOne(request, input))
            return 0;
    }
}

// Whether the sandbox holds: run by the tests as `skyvane-decoder --check-sandbox`. Each of these
// would give a decoder taken over by its picture something the client cannot see or bound: a file
// or a socket, memory outside its address space, a new thread or process, higher limits, a signal
// the kernel sends for it to any process, a lock or lease on what the client handed it, fds past
// what the client counts or in flight to it, the metadata of any path, or a processor limit it outlives.
// Last, the Landlock ABI it entered.
int checkSandbox() {
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const int socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    const int raised = setrlimit(RLIMIT_AS, &unlimited);
    const int memory = memfd_create("more", MFD_CLOEXEC);
    int ends[2] = {-1, -1};
    const int piped = pipe2(ends, O_CLOEXEC);
    pthread_t thread{};
    const int started = pthread_create(
        &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Code in the decoder can hand any work to a thread of Qt's pool, started before the sandbox.
    int pooled = -1;
    QSemaphore opened;
    QThreadPool::globalInstance()->start([&] {
        pooled = memfd_create("more", MFD_CLOEXEC);
        opened.release();
    });
    opened.acquire();
    // The standard input, /dev/null, stands for the fds the client hands over.
    const int owner = fcntl(STDIN_FILENO, F_SETOWN, getpid());
    const int signal = fcntl(STDIN_FILENO, F_SETSIG, SIGKILL);
    const int async = fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_ASYNC);
    flock lock{};
    lock.l_type = F_RDLCK;
    const int locked = fcntl(STDIN_FILENO, F_OFD_SETLK, &lock);
    const int leased = fcntl(STDIN_FILENO, F_SETLEASE, F_RDLCK);
    const int duplicate = fcntl(STDIN_FILENO, F_DUPFD, 0);
    struct stat about {};
    const int statted = stat("/", &about);
    // Refused by the filter, not for the fd: the socket to the client is the decoder's one.
    msghdr empty{};
    const bool sentRefused = sendmsg(-1, &empty, 0) < 0 && errno == EPERM;
    const bool ignored = ::signal(SIGXCPU, SIG_IGN) != SIG_ERR;
    sigset_t xcpu;
    sigemptyset(&xcpu);
    sigaddset(&xcpu, SIGXCPU);
    const bool blocked = sigprocmask(SIG_BLOCK, &xcpu, nullptr) == 0;
    const bool allRefused = file < 0 && socketFd < 0 && raised != 0 && memory < 0 && piped != 0 &&
                            started != 0 && child < 0 && pooled < 0 && owner != 0 && signal != 0 &&
                            async != 0 && locked != 0 && leased != 0 && duplicate < 0 && statted != 0 &&
                            sentRefused && !ignored && !blocked;
    const auto said = [](bool refused) { return refused ? "refused" : "allowed"; };
    std::printf(
        "open %s, socket %s, setrlimit %s, memfd %s, pipe %s, thread %s, fork %s, memfd on a pool thread %s, "
        "F_SETOWN %s, "
        "F_SETSIG %s, O_ASYNC %s, lock %s, lease %s, F_DUPFD %s, stat by path %s, sendmsg %s, ignoring "
        "SIGXCPU %s, "
        "blocking SIGXCPU "
        "%s, landlock %s\n",
        said(file < 0), said(socketFd < 0), said(raised != 0), said(memory < 0), said(piped != 0),
        said(started != 0), said(child < 0), said(pooled < 0), said(owner != 0), said(signal != 0),
        said(async != 0), said(locked != 0), said(leased != 0), said(duplicate < 0), said(statted != 0),
        said(sentRefused), said(!ignored), said(!blocked),
        decoder::sandboxLandlockAbi() > 0 ? QByteArray::number(decoder::sandboxLandlockAbi()).constData()
                                          : "absent");
    std::fflush(stdout);
    return allRefused ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Ended with the client, whatever it is doing then: the client spawns decoders from a thread
    // that lives as long as it does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // One heap for every thread, so that a thread of Qt's pool maps no arena of its own into the
    // address space a decode is limited to. Buffers of a thumbnail's size come from that heap and
    // its freed pages are kept for the next picture, which would otherwise fault every page of its
    // pixels in again; past 32 MiB they are given back, so that an idle decoder holds at most that
    // much more than when it got ready (the client checks it: DecoderProcess.cpp). No core file of a
    // decode ended by its limits.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const bool check = argc > 1 && std::strcmp(argv[1], "--check-sandbox") == 0;
    if (!check && fcntl(decodewire::kSocketFd, F_GETFD) < 0) {
        std::fprintf(stderr, "skyvane-decoder: run by the Skyvane client only\n");
        return 2;
    }
    // A reader's warnings about a server's broken bytes are nothing a member can act on.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Qt's own event dispatcher for the threads of its pool, rather than GLib's.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    // Qt's own refusal of an image larger than the client shows is kept; the limits the client
    // sets bound everything else a reader allocates.
    applyImageAllocationLimit();
    // The readers load from files; then every path is given up, before the pool's threads start so
    // that they are bound by that too.
    loadReaders();
    if (!decoder::enterLandlock()) {
        std::fprintf(stderr, "skyvane-decoder: Landlock could not be applied\n");
        return 3;
    }
    startPoolThreads();
    if (!decoder::enterSandbox()) {
        std::fprintf(stderr, "skyvane-decoder: the system call filter could not be applied\n");
        return 3;
    }
    if (check)
        return checkSandbox();
    // Ready: the client sets a picture's limits only from here, on what the decoder holds now.
    decodewire::Reply ready;
    ready.status = decodewire::Status::Ready;
    if (!sendReply(ready))
        return 0;
    return serve();
}
