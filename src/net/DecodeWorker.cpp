#include "net/DecodeWorker.h"

#include "net/DecodeWire.h"
#include "net/DecoderProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

namespace {

// Address space a decode may take beyond its memory, reserved but barely touched: the allocator's
// and the libraries' own mappings as they grow.
constexpr qint64 kThreadAddressSlack = 32LL << 20;
// Should the processor-time watch below not end a decoder (the client stopped, say), the kernel's
// limit does, this much later.
constexpr qint64 kKernelCpuGraceSeconds = 2;
// How often a decode's processor time is looked at while the decoder is busy.
constexpr int kWatchIntervalMs = 20;
// A decoder that uses no processor time and gives no answer is waiting on nothing a picture can
// give it: it is ended after this much wall time on top of its processor time, far longer than a
// loaded machine delays any decode.
constexpr qint64 kStallMs = 60'000;

thread_local DecodeReport lastReport;

// The decoder's input memfd holding `bytes`, or -1; the fd given is the read-only one the decoder
// gets. Its size is sealed, so that the decoder cannot cut it short under the client's mapping, nor
// grow it; its contents are the client's to write.
int fillInput(DecoderProcess& decoder, const QByteArray& bytes) {
    const size_t needed = size_t(bytes.size());
    if (needed > decoder.inputCapacity) {
        releaseDecoderInput(decoder);
        const size_t capacity = (needed + (1u << 20) - 1) & ~size_t((1u << 20) - 1);
        decoder.input = memfd_create("skyvane-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        void* mapped = MAP_FAILED;
        if (decoder.input >= 0 && ftruncate(decoder.input, off_t(capacity)) == 0 &&
            fcntl(decoder.input, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
            // A description of its own, read-only: the decoder cannot write into what the client
            // reads from.
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", decoder.input);
            decoder.inputForDecoder = open(path, O_RDONLY | O_CLOEXEC);
            if (decoder.inputForDecoder >= 0)
                mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, decoder.input, 0);
        }
        if (mapped == MAP_FAILED)
            return -1;
        decoder.inputMap = mapped;
        decoder.inputCapacity = capacity;
    }
    std::memcpy(decoder.inputMap, bytes.constData(), needed);
    return decoder.inputForDecoder;
}

qint64 peakResidentKiB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The address space a decoder is given for one picture past what it held when it got ready. The
// picture's bytes are mapped in the decoder: they take none of what its decode may hold.
qint64 pictureAddressBytes(const DecodeLimits& limits, quint64 inputBytes) {
    return decodewire::kKeptInputBytes + qint64(inputBytes) + limits.memoryBytes + kThreadAddressSlack;
}

// The decoder's limits for one picture, from what it held when it got ready and what it has used.
bool limitDecoder(const DecoderProcess& decoder, const DecodeLimits& limits, quint64 inputBytes,
                  qint64& cpuAtStart) {
    cpuAtStart = decoderCpuMilliseconds(decoder.pid);
    if (cpuAtStart < 0)
        return false;
    const qint64 addressSpace = decoder.readyAddressBytes + pictureAddressBytes(limits, inputBytes);
    const rlim_t cpuSeconds =
        rlim_t((cpuAtStart + limits.cpuMilliseconds + 999) / 1000 + kKernelCpuGraceSeconds);
    // Only the soft limits move: the decoder may not raise them (its sandbox), and a hard limit once
    // lowered could not be raised again for the next picture. Past its soft processor limit the
    // kernel ends the decoder with SIGXCPU.
    return setDecoderLimit(decoder.pid, RLIMIT_AS, rlim_t(addressSpace)) &&
           setDecoderLimit(decoder.pid, RLIMIT_CPU, cpuSeconds);
}

enum class DecoderWait { Answered, Ended, OutOfTime };

// Waits for the decoder's next message, ending it once its processor time for this picture passes
// the limit, once it has stalled, or once its queue stops it.
DecoderWait awaitAnswer(const DecoderProcess& decoder, qint64 cpuAtStart, const DecodeLimits& limits) {
    const qint64 cpuLimitMs = limits.cpuMilliseconds;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd answer{decoder.socket, POLLIN, 0};
        const int ready = poll(&answer, 1, kWatchIntervalMs);
        if (ready > 0)
            return DecoderWait::Answered;
        if ((ready < 0 && errno != EINTR) || (limits.stop && limits.stop->load()))
            return DecoderWait::Ended;
        const qint64 used = decoderCpuMilliseconds(decoder.pid) - cpuAtStart;
        if (used < 0)
            return DecoderWait::Ended;
        if (used > cpuLimitMs || waited.elapsed() > cpuLimitMs + kStallMs) {
            qCInfo(lcDecode, "a picture's decoder was ended after %lld ms of processor time",
                   static_cast<long long>(used));
            return DecoderWait::OutOfTime;
        }
    }
}

// The decoder's one reply to the picture `sequence`, once it is there: the whole message, no fd, the
// sequence echoed.
std::optional<decodewire::Reply> receiveReply(const DecoderProcess& decoder, qint64 cpuAtStart,
                                              const DecodeLimits& limits, std::uint64_t sequence,
                                              DecoderWait& wait) {
    wait = awaitAnswer(decoder, cpuAtStart, limits);
    if (wait != DecoderWait::Answered)
        return std::nullopt;
    decodewire::Reply reply;
    if (!decodewire::receiveMessage(decoder.socket, &reply, sizeof reply, nullptr, MSG_DONTWAIT) ||
        reply.version != decodewire::kVersion || reply.sequence != sequence)
        return std::nullopt;
    return reply;
}

// Whether the decoder has said more than it was asked.
bool saidMore(const DecoderProcess& decoder) {
    pollfd more{decoder.socket, POLLIN, 0};
    return poll(&more, 1, 0) != 0;
}

bool allowedFormat(std::int32_t format) {
    const auto chosen = QImage::Format(format);
    return format > QImage::Format_Invalid && format < QImage::NImageFormats &&
           chosen != QImage::Format_Indexed8 && chosen != QImage::Format_Mono &&
           chosen != QImage::Format_MonoLSB;
}

// Whether the decoder's sized reply is what the picture asked gives: a size the reader may have
// decoded, the fitted size of it (turned or not) at `limit`, and QImage's own layout of its pixels,
// of no more bytes than the decoder could have held within its limits (`mostBytes`): the client
// makes their buffer, which the decoder could otherwise fill from a few bytes of its own.
bool expectedPixels(const decodewire::Reply& reply, int limit, bool roundToNearest,
                    const DecodeLimits& limits, qint64 mostBytes) {
    if (reply.decodedWidth < 1 || reply.decodedHeight < 1 || reply.width < 1 || reply.height < 1 ||
        !allowedFormat(reply.format))
        return false;
    const qint64 decodedPixels = qint64(reply.decodedWidth) * reply.decodedHeight;
    if (limits.mostDecodedPixels > 0 && decodedPixels > limits.mostDecodedPixels)
        return false;
    std::int64_t width = reply.decodedWidth;
    std::int64_t height = reply.decodedHeight;
    decodewire::fitWithin(width, height, limit, roundToNearest);
    const bool fitted =
        (reply.width == width && reply.height == height) || (reply.width == height && reply.height == width);
    const int bits = QImage::toPixelFormat(QImage::Format(reply.format)).bitsPerPixel();
    return fitted && bits > 0 && reply.bytesPerLine == decodewire::imageBytesPerLine(reply.width, bits) &&
           qint64(reply.bytesPerLine) * reply.height <= mostBytes;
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

// A memfd of exactly `length` bytes for pixels too large to copy, its size sealed; -1 when it cannot
// be made.
int pixelsFileOfSize(qint64 length) {
    const int fd = memfd_create("skyvane-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 &&
        (ftruncate(fd, off_t(length)) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The pixels once the decoder has written them: small ones copied out of the decoder's kept memfd
// (`kept`, the client's mapping of it), large ones mapped once their memfd `fd` is sealed against
// writing, so that the decoder can no longer change them under the image (a decoder that kept a
// writable mapping of it cannot be sealed out).
QImage takePixels(const decodewire::Reply& sized, int fd, const void* kept) {
    const auto format = QImage::Format(sized.format);
    const qint64 length = qint64(sized.bytesPerLine) * sized.height;
    if (kept) {
        void* copy = std::malloc(size_t(length));
        if (!copy)
            return {};
        std::memcpy(copy, kept, size_t(length));
        return QImage(
            static_cast<uchar*>(copy), sized.width, sized.height, sized.bytesPerLine, format,
            [](void* data) { std::free(data); }, copy);
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return {};
    // Private: the image may be drawn on, and that stays the client's own.
    void* address = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED)
        return {};
    auto* mapping = new DecodedPixelsMapping{address, size_t(length)};
    return QImage(static_cast<uchar*>(address), sized.width, sized.height, sized.bytesPerLine, format,
                  &unmapPixels, mapping);
}

// One request to a decoder of `origin`: `size` bytes of the fd `inputFor` gives it (its own memfd
// filled with the picture, or a picture file), at `limit`.
WorkerDecode decodeFile(const std::function<int(DecoderProcess&)>& inputFor, quint64 size,
                        const QByteArray& format, int limit, const DecodeLimits& limits, bool roundToNearest,
                        PictureOrigin origin) {
    lastReport = DecodeReport{};
    if (size == 0 || format.size() >= int(sizeof(decodewire::Request::format)))
        return {};
    std::optional<DecoderProcess> decoder = takeDecoder(origin);
    if (!decoder)
        return {};
    const int input = inputFor(*decoder);
    if (input < 0) {
        endDecoder(*decoder);
        return {};
    }
    decodewire::Request request;
    request.sequence = QRandomGenerator::system()->generate64();
    request.limit = limit;
    request.roundToNearest = roundToNearest ? 1 : 0;
    request.bytes = size;
    std::memcpy(request.format, format.constData(), size_t(format.size()));

    WorkerDecode decoded;
    const auto fail = [&](DecoderWait wait = DecoderWait::Ended) {
        endDecoder(*decoder, &lastReport);
        lastReport.outOfTime = wait == DecoderWait::OutOfTime;
        decoded = {};
        decoded.report = lastReport;
        return decoded;
    };
    qint64 cpuAtStart = 0;
    const bool limited = limitDecoder(*decoder, limits, size, cpuAtStart);
    // endDecoder() counts from here.
    lastReport.cpuMilliseconds = cpuAtStart;
    // The peak of resident memory is reset, so that it is the picture's.
    QFile peak(QStringLiteral("/proc/%1/clear_refs").arg(decoder->pid));
    if (peak.open(QIODevice::WriteOnly))
        peak.write("5");
    peak.close();
    // Nothing may wait unread from before this picture.
    if (!limited || saidMore(*decoder) ||
        !decodewire::sendMessage(decoder->socket, &request, sizeof request, input))
        return fail();
    setDecoderBusy(decoder->pid, true);
    DecoderWait wait = DecoderWait::Answered;
    const std::optional<decodewire::Reply> sized =
        receiveReply(*decoder, cpuAtStart, limits, request.sequence, wait);
    if (!sized)
        return fail(wait);
    const bool checkOnly = limit == decodewire::kCheckOnly;
    // A decoder that failed a picture may have been left in any state by it: the next picture gets
    // a new one.
    if (sized->status != decodewire::Status::Sized) {
        decoded = fail();
        decoded.report.cut = lastReport.cut = sized->status == decodewire::Status::Cut;
        return decoded;
    }
    decoded.decodedSize = QSize(sized->decodedWidth, sized->decodedHeight);
    if (checkOnly) {
        if (decoded.decodedSize.isEmpty() || saidMore(*decoder))
            return fail();
    } else {
        if (!expectedPixels(*sized, limit, roundToNearest, limits, pictureAddressBytes(limits, size)))
            return fail();
        const qint64 length = qint64(sized->bytesPerLine) * sized->height;
        const bool copied = length <= decodewire::kCopiedPixelBytes;
        const int pixels = copied ? decoder->pixels : pixelsFileOfSize(length);
        decodewire::Request into;
        into.kind = decodewire::Kind::Pixels;
        into.sequence = request.sequence;
        const bool sent = pixels >= 0 && decodewire::sendMessage(decoder->socket, &into, sizeof into, pixels);
        std::optional<decodewire::Reply> written;
        if (sent)
            written = receiveReply(*decoder, cpuAtStart, limits, request.sequence, wait);
        if (written && written->status == decodewire::Status::Written && !saidMore(*decoder))
            decoded.image = takePixels(*sized, pixels, copied ? decoder->pixelsMap : nullptr);
        if (pixels >= 0 && !copied)
            close(pixels);
        if (decoded.image.isNull())
            return fail(wait);
    }
    lastReport.peakResidentKiB = peakResidentKiB(decoder->pid);
    lastReport.cpuMilliseconds = decoderCpuMilliseconds(decoder->pid) - cpuAtStart;
    decoded.report = lastReport;
    giveBackDecoder(*decoder);
    return decoded;
}

// A reader knows its format from the first bytes: no more of a file of any size is handed over.
constexpr qint64 kHeaderBytes = 16LL << 20;
// Reading a header takes what a small picture's decode does.
DecodeLimits headerLimits() {
    return {kHeaderBytes + (64LL << 20), decodeCpuMilliseconds(0), 0};
}

} // namespace

qint64 decodeCpuMilliseconds(qint64 pixels) {
    // The slowest ordinary decodes measured, per pixel of the picture, on the development machine: a
    // 6000 x 4000 16-bit PNG reduced to 4096 (44 ns a pixel), an 8256 x 5504 4:4:4 progressive JPEG
    // at actual pixels (38 ns), a 6000 x 4000 LZW TIFF (35 ns); times eight, as processor time grows
    // up to three times on a machine whose cores are all busy (the same JPEG took 1.71 s idle and
    // 4.94 s beside busy loops on its core's sibling), with a margin on that; and a base for the
    // decoder's fixed costs, far above the few milliseconds a small picture takes. 50 Mpx: 18.5 s.
    constexpr qint64 kBaseMs = 500;
    constexpr qint64 kNanosecondsPerPixel = 360;
    return kBaseMs + pixels * kNanosecondsPerPixel / 1'000'000;
}

WorkerDecode decodeInWorker(const QByteArray& bytes, const QByteArray& format, int limit,
                            const DecodeLimits& limits, bool roundToNearest, PictureOrigin origin) {
    if (bytes.isEmpty() || limit < 0)
        return {};
    return decodeFile([&](DecoderProcess& decoder) { return fillInput(decoder, bytes); },
                      quint64(bytes.size()), format, limit, limits, roundToNearest, origin);
}

std::optional<QSize> pictureSize(const QByteArray& bytes, PictureOrigin origin) {
    if (bytes.isEmpty())
        return std::nullopt;
    const QByteArray header = bytes.first(std::min<qsizetype>(bytes.size(), kHeaderBytes));
    const WorkerDecode checked =
        decodeFile([&](DecoderProcess& decoder) { return fillInput(decoder, header); },
                   quint64(header.size()), {}, decodewire::kCheckOnly, headerLimits(), false, origin);
    return checked.decodedSize.isValid() ? std::optional(checked.decodedSize) : std::nullopt;
}

std::optional<QSize> pictureFileSize(const QString& path) {
    const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return std::nullopt;
    struct stat about {};
    std::optional<QSize> size;
    if (fstat(file, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
        // A downloaded file is the server's picture.
        const WorkerDecode checked = decodeFile(
            [file](DecoderProcess&) { return file; }, quint64(std::min<qint64>(about.st_size, kHeaderBytes)),
            {}, decodewire::kCheckOnly, headerLimits(), false, PictureOrigin::Server);
        if (checked.decodedSize.isValid())
            size = checked.decodedSize;
    }
    close(file);
    return size;
}

DecodeReport lastDecodeReport() {
    return lastReport;
}

void setLastDecodeReport(const DecodeReport& report) {
    lastReport = report;
}

} // namespace skyvane
