/*
 * Turns picture bytes into jobs for the decode queue, each with bounds on memory, CPU time and
 * pixels. A server picture gets bounds worked out from its own header, in a step the job carries
 * with it; a picked picture gets fixed ones up front. The queueing functions return a future, and
 * the decoding ones block on that future.
 */
#include "picture/BoundedImageDecode.h"

#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace skyvane {

namespace {

std::atomic<int> mainThreadBoundedDecodes = 0;

// Blocks the calling thread until the decode ends, then records the report from that same thread.
DecodedPicture waitedFor(QFuture<DecodedPicture> future) {
    future.waitForFinished();
    DecodedPicture decoded = future.result();
    setLastDecodeReport(decoded.report);
    return decoded;
}

// A PNG's bit depth, from its IHDR right after the signature (readPictureHeader checked it is there);
// 8 for any other picture.
int bitsPerSample(const PictureHeader& header, const QByteArray& bytes) {
    // The signature takes 8 bytes, the chunk's length and type 8, width and height 8, so the depth
    // is the byte at index 24 and at least 25 bytes are needed.
    constexpr int kIHDRDepth = 8 + 8 + 8;
    return header.format == "png" && bytes.size() > kIHDRDepth ? int(quint8(bytes.at(kIHDRDepth))) : 8;
}

} // namespace

// An empty `refused` means the other fields are filled in; after a refusal they keep their
// defaults.
ServerPictureSizing sizeServerPicture(const QByteArray& data, int limit) {
    ServerPictureSizing sizing;
    if (limit < 1 || data.isEmpty()) {
        sizing.refused = QStringLiteral("nothing to decode");
        return sizing;
    }
    const std::optional<PictureHeader> header = readPictureHeader(data);
    if (!header) {
        sizing.refused = QStringLiteral("no header the client reads");
        return sizing;
    }
    // Widened before multiplying: 50,000 x 50,000 is 2,500,000,000, more than a 32-bit int holds.
    const qint64 pixels = qint64(header->size.width()) * header->size.height();
    if (pixels > kMostDecodedPixels) {
        sizing.refused =
            QStringLiteral("it declares %1 x %2 pixels, more than the %3 any picture is decoded at")
                .arg(header->size.width())
                .arg(header->size.height())
                .arg(kMostDecodedPixels);
        qCInfo(lcDecode, "a picture was not decoded: %s", qPrintable(sizing.refused));
        return sizing;
    }
    sizing.format = header->format;
    sizing.firstMemoryBytes = decodeFirstTryBytes(*header, limit, bitsPerSample(*header, data));
    sizing.fullMemoryBytes = decodeMemoryBytes(*header, limit);
    sizing.cpuMilliseconds = decodeCpuMilliseconds(pixels);
    sizing.mostDecodedPixels = pixels;
    return sizing;
}

QFuture<DecodedPicture> queueServerPicture(const QByteArray& data, int limit, bool urgent,
                                           std::shared_ptr<DecodeDrop> drop) {
    QueuedDecode decode;
    decode.bytes = data;
    decode.limit = limit;
    decode.urgent = urgent;
    decode.drop = std::move(drop);
    // Captures nothing and works on the job it is given, so it does not depend on this call's
    // arguments still being alive.
    decode.size = [](QueuedDecode& sized) {
        ServerPictureSizing sizing = sizeServerPicture(sized.bytes, sized.limit);
        if (!sizing.refused.isEmpty())
            return false;
        sized.format = std::move(sizing.format);
        sized.firstMemoryBytes = sizing.firstMemoryBytes;
        sized.fullMemoryBytes = sizing.fullMemoryBytes;
        sized.cpuMilliseconds = sizing.cpuMilliseconds;
        sized.mostDecodedPixels = sizing.mostDecodedPixels;
        return true;
    };
    return queueDecode(std::move(decode));
}

QImage decodeBoundedImage(const QByteArray& data, int limit) {
    // Counted before the arguments are checked, so a main-thread call with empty data counts too.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++mainThreadBoundedDecodes;
    if (limit < 1 || data.isEmpty())
        return {};
    // Urgent, because the caller's thread stands still until the picture is there.
    return waitedFor(queueServerPicture(data, limit, true)).image;
}

int boundedDecodesOnMainThread() {
    return mainThreadBoundedDecodes.load();
}

DecodeLimits pickedPictureLimits() {
    // The CPU time is that of the largest picture allowed, since no header is read here.
    return {kPickedDecodeBytes, decodeCpuMilliseconds(kMostPickedPixels), kMostPickedPixels};
}

QFuture<DecodedPicture> queuePickedPicture(const QByteArray& data, int limit, int session) {
    QueuedDecode decode;
    decode.bytes = data;
    decode.limit = limit;
    decode.session = session;
    decode.roundToNearest = true;
    decode.origin = PictureOrigin::Member;
    const DecodeLimits limits = pickedPictureLimits();
    // First try and full allowance are the same, unlike a server picture's, which are worked out
    // separately.
    decode.firstMemoryBytes = decode.fullMemoryBytes = limits.memoryBytes;
    decode.cpuMilliseconds = limits.cpuMilliseconds;
    decode.mostDecodedPixels = limits.mostDecodedPixels;
    return queueDecode(std::move(decode));
}

DecodedPicture decodePickedPicture(const QByteArray& data, int limit) {
    // A limit of 0 goes on to the queue here, while decodeBoundedImage turns it away.
    if (data.isEmpty() || limit < 0)
        return {};
    return waitedFor(queuePickedPicture(data, limit));
}

} // namespace skyvane
