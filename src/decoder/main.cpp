// The client's picture decoder: one process per picture decoded at a time (net/DecodeWorker.h).
// It decodes what the client hands it and nothing else. The client sets its memory and processor
// limits before each picture and ends it past them, so whatever a reader does with hostile bytes
// ends here.

#include "decoder/PictureDecode.h"
#include "decoder/Sandbox.h"
#include "net/DecodeWire.h"
#include "net/ImageAllocationLimit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;

namespace {

// Idle this long, the decoder ends; the client takes no decoder idle for more than half of it
// (DecodeWorker.cpp), so none ends while a picture is on its way.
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

bool sendReply(const decodewire::Reply& reply, int fd) {
    return decodewire::sendMessage(decodewire::kSocketFd, &reply, sizeof reply, fd);
}

// The memfd small pictures' pixels go back in, kept from one picture to the next so that its
// pages are made once; the client copies them out before it sends the next picture.
int keptPixels = -1;
std::int64_t keptPixelsSize = 0;

// The pixels in a memfd: the kept one when they are small (DecodeWire.h), else a new sealed one.
// Whether the fd is the caller's to close goes into `own`.
int pixelsFile(const QImage& image, bool& own) {
    const auto* data = reinterpret_cast<const char*>(image.constBits());
    const std::int64_t size = image.sizeInBytes();
    own = size > decodewire::kCopiedPixelBytes;
    if (own)
        return decodewire::sealedMemfd("skyvane-pixels", data, size);
    if (keptPixels < 0 && (keptPixels = memfd_create("skyvane-pixels", MFD_CLOEXEC)) < 0)
        return -1;
    // It only grows: the client reads as many bytes as the reply says.
    if (size > keptPixelsSize) {
        if (ftruncate(keptPixels, size) != 0)
            return -1;
        keptPixelsSize = size;
    }
    return decodewire::writeWhole(keptPixels, data, size) ? keptPixels : -1;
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

// One picture: its bytes mapped from the memfd that came with the request, decoded, and the pixels
// sent back in a memfd.
decodewire::Reply decodeOne(const decodewire::Request& request, int input, int& pixels, bool& ownPixels) {
    decodewire::Reply reply;
    struct stat about {};
    if (request.version != decodewire::kVersion || request.bytes == 0 || fstat(input, &about) != 0 ||
        quint64(about.st_size) < request.bytes ||
        request.bytes > quint64(std::numeric_limits<qsizetype>::max()))
        return reply;
    const char* mapped = mappedInput(input, about, request.bytes);
    if (!mapped)
        return reply;
    const auto unmap = qScopeGuard([&] {
        if (mapped != keptInput.address)
            munmap(const_cast<char*>(mapped), request.bytes);
    });
    const QByteArray bytes = QByteArray::fromRawData(mapped, qsizetype(request.bytes));
    const QByteArray format(request.format, int(strnlen(request.format, sizeof request.format)));
    if (request.limit == decodewire::kCheckOnly) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        const QSize size = reader.canRead() ? reader.size() : QSize();
        if (size.isValid()) {
            reply.status = decodewire::Status::Decoded;
            reply.decodedWidth = size.width();
            reply.decodedHeight = size.height();
        }
        return reply;
    }
    decoder::Decoded decoded = decoder::decodePicture(bytes, format, request.limit, request.upright != 0,
                                                      request.roundToNearest != 0);
    if (decoded.image.isNull())
        return reply;
    pixels = pixelsFile(decoded.image, ownPixels);
    if (pixels < 0)
        return reply;
    reply.status = decodewire::Status::Decoded;
    reply.width = decoded.image.width();
    reply.height = decoded.image.height();
    reply.bytesPerLine = int(decoded.image.bytesPerLine());
    reply.format = int(decoded.image.format());
    reply.decodedWidth = decoded.decodedSize.width();
    reply.decodedHeight = decoded.decodedSize.height();
    return reply;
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
        const bool received =
            decodewire::receiveMessage(decodewire::kSocketFd, &request, sizeof request, input);
        if (!received && input < 0)
            return 0; // the client has gone, or speaks another language
        int pixels = -1;
        bool ownPixels = false;
        const decodewire::Reply reply =
            received && input >= 0 ? decodeOne(request, input, pixels, ownPixels) : decodewire::Reply{};
        if (input >= 0)
            close(input);
        const bool sent = sendReply(reply, pixels);
        if (ownPixels && pixels >= 0)
            close(pixels);
        if (!sent)
            return 0;
    }
}

// Whether the sandbox holds: run by the tests as `skyvane-decoder --check-sandbox`.
int checkSandbox() {
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const int socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    const int raised = setrlimit(RLIMIT_AS, &unlimited);
    std::printf("open %s, socket %s, setrlimit %s\n", file < 0 ? "refused" : "allowed",
                socketFd < 0 ? "refused" : "allowed", raised != 0 ? "refused" : "allowed");
    std::fflush(stdout);
    return file < 0 && socketFd < 0 && raised != 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // One heap for every thread, so that a thread of Qt's pool maps no arena of its own into the
    // address space a decode is limited to; and no core file of a decode ended by its limits.
    mallopt(M_ARENA_MAX, 1);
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
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
    startPoolThreads();
    loadReaders();
    if (!decoder::enterSandbox()) {
        std::fprintf(stderr, "skyvane-decoder: the system call filter could not be applied\n");
        return 3;
    }
    if (check)
        return checkSandbox();
    // Ready: the client sets a picture's limits only from here, on what the decoder holds now.
    if (!sendReply(decodewire::Reply{decodewire::kVersion, decodewire::Status::Decoded}, -1))
        return 0;
    return serve();
}
