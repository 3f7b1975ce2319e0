/*
 * Works out what picture decodes may hold, from a picture's header and the computer's memory. The
 * room for server decodes is the base: its light and large parts and the picture bytes' room
 * derive from it, and the caps add these up with each decoder's own.
 */
#include "picture/DecodeBudgets.h"

#include "net/DownloadLimits.h"
#include "picture/PictureHeader.h"

#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace skyvane {

namespace {

qint64 area(QSize size) {
    // Widened before multiplying: 50000 x 50000 would overflow an int.
    return qint64(size.width()) * size.height();
}

qint64 headerBudget(const PictureHeader& header, int limit, qint64 bytesPerPixel) {
    const QSize reduced = reducedSize(header.size, limit);
    qint64 decoded = area(header.size);
    // libjpeg decodes one pass to the smallest step of an eighth that covers the size asked for: at
    // most twice its sides.
    if (header.reducedWhileDecoded)
        decoded = std::min(decoded, 4 * area(reduced));
    // A one-pass JPEG of 4000 x 3000 reduced to 400 x 300 counts 480,000 decoded pixels here, not
    // 12 million.
    return bytesPerPixel * decoded + kReducedBytesPerPixel * area(reduced) + kDecodeFixedBytes;
}

} // namespace

qint64 decodeMemoryBytes(const PictureHeader& header, int limit) {
    return headerBudget(header, limit, kDecodeBytesPerPixel);
}

qint64 decodeFirstTryBytes(const PictureHeader& header, int limit, int bitsPerSample) {
    return headerBudget(header, limit,
                        bitsPerSample > 8 ? kWideFirstTryBytesPerPixel : kFirstTryBytesPerPixel);
}

qint64 serverDecodeRoomBytes() {
    static const qint64 bytes = [] {
        const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        constexpr qint64 kGiB = 1LL << 30;
        return physical > 0 ? std::min(kGiB, physical / 4) : kGiB;
    }();
    return bytes;
}

qint64 lightDecodeRoomBytes() {
    return std::min<qint64>(128LL << 20, serverDecodeRoomBytes() / 8);
}

qint64 largestServerDecodeBytes() {
    // Of 1 GiB, 128 MiB stays for light decodes and 896 MiB is left.
    return serverDecodeRoomBytes() - lightDecodeRoomBytes();
}

int decodeSlots() {
    // The queue leaves large and long decodes one slot fewer, so with a single slot they would
    // never start.
    static const int slots = std::max(2, QThread::idealThreadCount());
    return slots;
}

qint64 pictureBytesRoomBytes() {
    return std::min<qint64>(256LL << 20, serverDecodeRoomBytes() / 4);
}

qint64 pictureBytesMostBytes() {
    return pictureBytesRoomBytes() + kMostPictureDownloads * kMaxImageBytes + kLatestPicturesPastRoomBytes +
           kLatestPictureDownloads * kLatestPictureBytes;
}

qint64 serverDecodeMemoryCapBytes() {
    // kDecoderOwnBytes already counts the kept part.
    const qint64 inputPastKept = kMaxImageBytes - decodewire::kKeptInputBytes;
    return pictureBytesMostBytes() + serverDecodeRoomBytes() +
           qint64(decodeSlots()) * (kDecoderOwnBytes + inputPastKept);
}

qint64 decodeMemoryCapBytes() {
    // One decoder more, as the queue runs one member's decode at a time.
    return serverDecodeMemoryCapBytes() + kPickedDecodeBytes + kDecoderOwnBytes;
}

} // namespace skyvane
