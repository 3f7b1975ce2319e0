#include "picture/PictureDecoder.h"

#include "net/DownloadLimits.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeBudgets.h"
#include "picture/DecodeWire.h"
#include "picture/DecoderProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

namespace {

// How often a decode's processor time is looked at while the decoder is busy.
constexpr int kWatchIntervalMs = 20;
// A decoder that uses no processor time and gives no answer is waiting on nothing a picture can
// give it: it is ended after this much wall time on top of its processor time, far longer than a
// loaded machine delays any decode.
constexpr qint64 kStallMs = 60'000;

thread_local DecodeReport lastReport;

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
    // kernel ends the decoder with SIGXCPU, which its sandbox lets it neither handle, ignore nor
    // block; the hard limit is its budget for life (DecoderProcess.h).
    return setDecoderLimit(decoder.pid, RLIMIT_AS, rlim_t(addressSpace)) &&
           setDecoderLimit(decoder.pid, RLIMIT_CPU, cpuSeconds);
}

enum class DecoderWait { Answered, Ended, OutOfTime, Stopped };

// Waits for the decoder's next message, ending it once its processor time for this picture passes
// the limit, once it has stalled, once something stops it (a stopped decoder would only stall), or
// once its queue stops it.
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
        if (const char state = decoderProcState(decoder.pid); state == 'T' || state == 't') {
            qCInfo(lcDecode, "a picture's decoder was ended: it was stopped");
            return DecoderWait::Stopped;
        }
        if (used > cpuLimitMs) {
            qCInfo(lcDecode, "a picture's decoder was ended: out of processor time (used %lld of %lld ms)",
                   static_cast<long long>(used), static_cast<long long>(cpuLimitMs));
            return DecoderWait::OutOfTime;
        }
        if (waited.elapsed() > cpuLimitMs + kStallMs) {
            qCInfo(lcDecode,
                   "a picture's decoder was ended: no answer in %lld s (%lld ms of processor time used)",
                   static_cast<long long>(waited.elapsed() / 1000), static_cast<long long>(used));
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
        !allowedFormat(reply.format) || reply.colour > decodewire::Colour::ProfileUnread)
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

// The pixels once the decoder has written them: small ones copied out of the decoder's kept buffers
// (`kept`; of a copied picture the client holds the copy and no more), large ones mapped once their
// memfd `fd` is sealed against writing, so that the decoder can no longer change them under the
// image (a decoder that kept a writable mapping of it cannot be sealed out).
QImage takePixels(const decodewire::Reply& sized, int fd, const DecoderBuffers* kept) {
    const auto format = QImage::Format(sized.format);
    const qint64 length = qint64(sized.bytesPerLine) * sized.height;
    if (kept) {
        void* copy = std::malloc(size_t(length));
        if (!copy)
            return {};
        if (!kept->readPixels(copy, length)) {
            std::free(copy);
            return {};
        }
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

// One request to a decoder of `origin`: the picture's bytes, copied into the decoder's own memfd,
// at `limit`. `stopped` says whether the decoder was found stopped, busy or as it started.
DecodedPicture decodeFile(const QByteArray& bytes, const QByteArray& format, int limit,
                          const DecodeLimits& limits, bool roundToNearest, PictureOrigin origin,
                          bool& stopped) {
    stopped = false;
    lastReport = DecodeReport{};
    const quint64 size = quint64(bytes.size());
    if (size == 0 || format.size() >= int(sizeof(decodewire::Request::format)))
        return {};
    std::optional<DecoderProcess> decoder =
        takeDecoder(origin, limits.cpuMilliseconds, limits.session, &stopped);
    if (!decoder)
        return {};
    const int input = decoder->buffers.fillInput(bytes);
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

    DecodedPicture decoded;
    const auto fail = [&](DecoderWait wait = DecoderWait::Ended) {
        endDecoder(*decoder, &lastReport);
        lastReport.outOfTime = wait == DecoderWait::OutOfTime;
        stopped = wait == DecoderWait::Stopped;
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
    // Decoded: the picture's bytes leave the kept memfd, where anything that reads it later (a
    // decoder taken over by another picture) would find them. Emptied, not given back: the next
    // picture would take its pages again, a fault a page (the keeper gives them back once idle).
    decoder->buffers.wipeInput(size_t(size));
    // A decoder that failed a picture may have been left in any state by it: the next picture gets
    // a new one.
    if (sized->status != decodewire::Status::Sized) {
        decoded = fail();
        decoded.report.cut = lastReport.cut = sized->status == decodewire::Status::Cut;
        return decoded;
    }
    decoded.decodedSize = QSize(sized->decodedWidth, sized->decodedHeight);
    if (!expectedPixels(*sized, limit, roundToNearest, limits, pictureAddressBytes(limits, size)))
        return fail();
    lastReport.profileUnread = sized->colour == decodewire::Colour::ProfileUnread;
    if (lastReport.profileUnread)
        qCInfo(lcDecode, "a picture's colour profile could not be read: its colours are shown as stored");
    const qint64 length = qint64(sized->bytesPerLine) * sized->height;
    const bool copied = length <= decodewire::kCopiedPixelBytes;
    const int pixels = copied ? decoder->buffers.pixels : pixelsFileOfSize(length);
    decodewire::Request into;
    into.kind = decodewire::Kind::Pixels;
    into.sequence = request.sequence;
    const bool sent = pixels >= 0 && decodewire::sendMessage(decoder->socket, &into, sizeof into, pixels);
    std::optional<decodewire::Reply> written;
    if (sent)
        written = receiveReply(*decoder, cpuAtStart, limits, request.sequence, wait);
    if (written && written->status == decodewire::Status::Written && !saidMore(*decoder))
        decoded.image = takePixels(*sized, pixels, copied ? &decoder->buffers : nullptr);
    if (pixels >= 0 && !copied)
        close(pixels);
    if (decoded.image.isNull())
        return fail(wait);
    lastReport.peakResidentKiB = peakResidentKiB(decoder->pid);
    lastReport.cpuMilliseconds = decoderCpuMilliseconds(decoder->pid) - cpuAtStart;
    decoded.report = lastReport;
    giveBackDecoder(*decoder);
    return decoded;
}

// The size a picture is decoded at to learn whether it is one: small, so that its pixels cost next
// to nothing; the decoder reads every row of the picture's data at any size.
constexpr int kPictureCheckLimit = 64;

// The bytes of the picture file at `path`, read into the client's own memory; empty for anything
// but a regular file of at most kMaxImageBytes.
QByteArray pictureFileBytes(const QString& path) {
    // Not blocking: a pipe or a device put in the file's place is refused, not waited on.
    const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return {};
    QByteArray bytes;
    struct stat about {};
    if (fstat(file, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0 &&
        about.st_size <= kMaxImageBytes) {
        bytes.resize(qsizetype(about.st_size));
        // A file that changed its length meanwhile is refused: it is not the one that was looked at.
        char extra = 0;
        if (!decodewire::readWhole(file, bytes.data(), bytes.size()) ||
            pread(file, &extra, 1, about.st_size) != 0)
            bytes.clear();
    }
    close(file);
    return bytes;
}

std::optional<QSize> waitedForSize(QFuture<std::optional<QSize>> future) {
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

} // namespace

DecodedPicture decodeInDecoder(const QByteArray& bytes, const QByteArray& format, int limit,
                               const DecodeLimits& limits, bool roundToNearest, PictureOrigin origin) {
    if (bytes.isEmpty() || limit < 0)
        return {};
    bool stopped = false;
    DecodedPicture decoded = decodeFile(bytes, format, limit, limits, roundToNearest, origin, stopped);
    // Something outside stopped its decoder, which says nothing of the picture: it is tried once
    // more, on another decoder, unless its queue ended it meanwhile.
    if (stopped && !(limits.stop && limits.stop->load())) {
        qCInfo(lcDecode, "the picture of a stopped decoder is tried once more in another");
        decoded = decodeFile(bytes, format, limit, limits, roundToNearest, origin, stopped);
    }
    return decoded;
}

QFuture<std::optional<QSize>> queuePictureSize(const QByteArray& bytes, PictureOrigin origin, bool urgent,
                                               std::shared_ptr<DecodeDrop> drop) {
    if (bytes.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QSize>());
    // A member's pictures are decoded one at a time, outside the room of the server's: none of a
    // page's decodes is ahead of them.
    QFuture<DecodedPicture> decoding =
        origin == PictureOrigin::Member
            ? queuePickedPicture(bytes, kPictureCheckLimit)
            : queueServerPicture(bytes, kPictureCheckLimit, urgent, std::move(drop));
    // A decode the queue dropped unanswered is no picture either.
    return decoding
        .then([](const DecodedPicture& decoded) {
            return decoded.image.isNull() || decoded.decodedSize.isEmpty()
                       ? std::nullopt
                       : std::optional(decoded.decodedSize);
        })
        .onCanceled([] { return std::optional<QSize>(); });
}

std::optional<QSize> pictureSize(const QByteArray& bytes, PictureOrigin origin) {
    return waitedForSize(queuePictureSize(bytes, origin));
}

QFuture<std::optional<QSize>> queuePictureFileSize(const QString& path, bool urgent,
                                                   std::shared_ptr<DecodeDrop> drop) {
    auto promise = std::make_shared<QPromise<std::optional<QSize>>>();
    promise->start();
    QFuture<std::optional<QSize>> future = promise->future();
    const auto answer = [promise](std::optional<QSize> size) {
        promise->addResult(size);
        promise->finish();
    };
    // The file is read on the shared pool, which then holds nothing while the decode waits in the
    // queue; its bytes never pass through the caller's thread.
    QThreadPool::globalInstance()->start([path, answer, urgent, drop] {
        const QByteArray bytes = pictureFileBytes(path);
        if (bytes.isEmpty())
            return answer(std::nullopt);
        // A downloaded file is the server's picture.
        queuePictureSize(bytes, PictureOrigin::Server, urgent, drop).then(QtFuture::Launch::Sync, answer);
    });
    return future;
}

std::optional<QSize> pictureFileSize(const QString& path) {
    return waitedForSize(queuePictureFileSize(path));
}

DecodeReport lastDecodeReport() {
    return lastReport;
}

void setLastDecodeReport(const DecodeReport& report) {
    lastReport = report;
}

} // namespace skyvane
