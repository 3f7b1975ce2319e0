/*
 * Decodes picture bytes in a worker under memory and CPU limits. Server pictures are first
 * measured from their header, which sets those limits; picked ones skip that step and run one at a
 * time under fixed limits.
 */
#include "net/BoundedImageDecode.h"

#include "net/DecodeFootprint.h"
#include "net/DecodeWorker.h"

#include <QMutex>

namespace skyvane {

QImage decodeBoundedImage(const QByteArray& data, int limit) {
    if (limit < 1 || data.isEmpty())
        return {};
    const std::optional<DecodeFootprint> footprint = readDecodeFootprint(data);
    if (!footprint)
        return {};
    // Widened before multiplying, as 65536 x 65536 overflows an int.
    const qint64 pixels = qint64(footprint->size.width()) * footprint->size.height();
    if (pixels > kMostDecodedPixels)
        return {};
    // Named, so that it lives until decodeInWorker() has returned.
    const DecodeRoomReservation room(decodeMemoryBytes(*footprint, limit));
    return decodeInWorker(data, footprint->format, limit, {room.bytes(), decodeCpuMilliseconds(pixels)})
        .image;
}

DecodeLimits pickedPictureLimits() {
    return {kPickedDecodeBytes, decodeCpuMilliseconds(kMostPickedPixels)};
}

WorkerDecode decodePickedPicture(const QByteArray& data, int limit) {
    static QMutex oneAtATime;
    const QMutexLocker lock(&oneAtATime);
    return decodeInWorker(data, {}, limit, pickedPictureLimits(), true);
}

} // namespace skyvane
