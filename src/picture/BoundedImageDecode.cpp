#include "picture/BoundedImageDecode.h"

#include "picture/DecodeQueue.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace skyvane {

namespace {

std::atomic<int> mainThreadBoundedDecodes = 0;

DecodedPicture waitedFor(QFuture<DecodedPicture> future) {
    future.waitForFinished();
    DecodedPicture decoded = future.result();
    setLastDecodeReport(decoded.report);
    return decoded;
}

// A PNG's bit depth, from its IHDR right after the signature (readPictureHeader checked it is there);
// 8 for any other picture.
int bitsPerSample(const PictureHeader& header, const QByteArray& bytes) {
    constexpr int kIHDRDepth = 8 + 8 + 8;
    return header.format == "png" && bytes.size() > kIHDRDepth ? int(quint8(bytes.at(kIHDRDepth))) : 8;
}

} // namespace

QFuture<DecodedPicture> queueServerPicture(const QByteArray& data, int limit, bool urgent,
                                           std::shared_ptr<DecodeDrop> drop) {
    QueuedDecode decode;
    decode.bytes = data;
    decode.limit = limit;
    decode.urgent = urgent;
    decode.drop = std::move(drop);
    decode.size = [](QueuedDecode& sized) {
        if (sized.limit < 1 || sized.bytes.isEmpty())
            return false;
        const std::optional<PictureHeader> header = readPictureHeader(sized.bytes);
        if (!header)
            return false;
        const qint64 pixels = qint64(header->size.width()) * header->size.height();
        if (pixels > kMostDecodedPixels)
            return false;
        sized.format = header->format;
        sized.firstMemoryBytes =
            decodeFirstTryBytes(*header, sized.limit, bitsPerSample(*header, sized.bytes));
        sized.fullMemoryBytes = decodeMemoryBytes(*header, sized.limit);
        sized.cpuMilliseconds = decodeCpuMilliseconds(pixels);
        sized.mostDecodedPixels = pixels;
        return true;
    };
    return queueDecode(std::move(decode));
}

QImage decodeBoundedImage(const QByteArray& data, int limit) {
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++mainThreadBoundedDecodes;
    if (limit < 1 || data.isEmpty())
        return {};
    return waitedFor(queueServerPicture(data, limit, true)).image;
}

int boundedDecodesOnMainThread() {
    return mainThreadBoundedDecodes.load();
}

DecodeLimits pickedPictureLimits() {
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
    decode.firstMemoryBytes = decode.fullMemoryBytes = limits.memoryBytes;
    decode.cpuMilliseconds = limits.cpuMilliseconds;
    decode.mostDecodedPixels = limits.mostDecodedPixels;
    return queueDecode(std::move(decode));
}

DecodedPicture decodePickedPicture(const QByteArray& data, int limit) {
    if (data.isEmpty() || limit < 0)
        return {};
    return waitedFor(queuePickedPicture(data, limit));
}

} // namespace skyvane
