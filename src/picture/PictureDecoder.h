#pragma once

// Steps 4 and 5 of the picture path (README, "Where a picture goes"): the client's side of one
// decode in a decoder process, the bytes sent and the pixels taken back.

#include "picture/DecodeBudgets.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace skyvane {

class DecodeDrop;

// Every picture's bytes, the server's and the member's own, are decoded in a decoder process of the
// client's (skyvane-decoder, beside the feature modules; DecoderProcess.h keeps them), never in the
// client: a decoder's library may allocate, loop or crash however a picture's bytes make it, and
// the kernel bounds each of those to one picture. The bound holds even against code running in the
// decoder, which a picture's bytes may have taken over:
// - Before each picture the client sets the decoder's address-space limit (RLIMIT_AS) to what it
//   held when it got ready, plus the picture's own bytes, mapped there, and its `memoryBytes` (and a
//   little address space for the allocator's own mappings): any allocation past it fails inside the
//   decoder's library, whichever buffer asks. After its readers are loaded, a decoder can make
//   nothing that holds memory outside its address space (no memfd, pipe, thread or process), can
//   open no file or socket and cannot raise its limits (a seccomp allow-list); between pictures it
//   may hold no more than it did when it got ready, nor any fd it was handed.
// - The client ends a decoder whose processor time for the picture passes `cpuMilliseconds`
//   (measured on the decoder, so a busy machine delays it but does not trip it); the kernel ends it
//   a second or two later (RLIMIT_CPU) should the client not.
// - Every answer is checked: one reply to each message, carrying no fd; the pixels of the size the
//   picture's decoded size and the limit asked give, their layout QImage's own, of no more bytes
//   than its limits let it hold, in a memfd the client sized for them. Anything else ends the
//   decoder and fails the picture.
// - A decoder that ends, or answers amiss, fails only its own picture; the next picture gets a new
//   one. Nothing is retried here, and there is no decoding in the client to fall back to.
// - A decoder that has decoded a server's picture never decodes a member's own (PictureOrigin).

struct DecodeLimits {
    qint64 memoryBytes = 0;
    qint64 cpuMilliseconds = 0;
    // The most pixels the reader may say it decoded (the picture's header gives the client the size
    // to expect); 0 for any size Qt decodes.
    qint64 mostDecodedPixels = 0;
    // Once set, the decoder is ended and the picture fails: its queue needs the room for another.
    const std::atomic<bool>* stop = nullptr;
    // The member's session the picture was queued in (decoderSession()), -1 for the one now: a
    // picture of a session that has ended gets no decoder, and fails.
    int session = -1;
};

// Whose picture a decoder is given: a decoder that had a server's picture never gets a member's.
enum class PictureOrigin { Server, Member };

// What a decode took, measured on its decoder: its peak of resident memory while it decoded (its
// whole life when it was ended), its processor time for the picture, and whether and why it was
// ended. For the queue's retry, the tests and the figures of the benchmarks.
struct DecodeReport {
    qint64 peakResidentKiB = 0;
    qint64 cpuMilliseconds = 0;
    bool ended = false;
    // Ended because its processor time passed its limit.
    bool outOfTime = false;
    // The decoder found the picture's data ending before its last row.
    bool cut = false;
    // The picture carries a colour profile the decoder could not read: its values are as stored,
    // not turned into sRGB as every other picture's are.
    bool profileUnread = false;
};

struct DecodedPicture {
    // Null when the picture could not be decoded within its limits, for whatever reason.
    QImage image;
    // The size the reader gave, before the picture was reduced or turned upright.
    QSize decodedSize;
    DecodeReport report;
};

// Decodes `bytes` with the reader of `format` ("jpeg", "png", …; empty: whichever reader the bytes
// suit) to at most `limit` pixels on the longest side (0: the size it is), turned upright by its
// orientation. A reduced side is rounded down, as Qt fits a size, or to the nearest pixel when
// `roundToNearest`. Blocks its thread until the decoder answers or is ended; holds no room of its
// own (DecodeQueue.h schedules the client's decodes).
DecodedPicture decodeInDecoder(const QByteArray& bytes, const QByteArray& format, int limit,
                               const DecodeLimits& limits, bool roundToNearest = false,
                               PictureOrigin origin = PictureOrigin::Server);

// Whether picture bytes are a picture, answered as the views answer it, and the size its reader
// decoded: the bytes are decoded whole at a small size in the client's decode queue
// (BoundedImageDecode.h), a server's as the gallery decodes them, a member's as a pick is, so that a
// picture whose data ends early, or that the views refuse for any other reason, gets no size here
// either. Nothing when it is no picture they show. The queued forms hold no thread while the decode
// waits; the others wait for it on their own thread, which must be neither the window's nor one of
// the shared pool's. A check is a step in front of its caller's picture: `urgent` where the member
// waits for that picture (an opened code, a download they asked for), so that it goes ahead of a
// page's backlog as the picture itself would (DecodeQueue.h); `drop` to drop it once nobody waits.
QFuture<std::optional<QSize>> queuePictureSize(const QByteArray& bytes,
                                               PictureOrigin origin = PictureOrigin::Server,
                                               bool urgent = false, std::shared_ptr<DecodeDrop> drop = {});
std::optional<QSize> pictureSize(const QByteArray& bytes, PictureOrigin origin = PictureOrigin::Server);
// The same for the server's picture in the file at `path` (a download), read by the client into
// memory of its own, never handed to a decoder; nothing for a path that is no regular file, or a
// file longer than any picture the views take (kMaxImageBytes). The file is read on the shared
// pool, which holds nothing while the decode waits; `drop` drops it once nobody waits.
QFuture<std::optional<QSize>> queuePictureFileSize(const QString& path, bool urgent = false,
                                                   std::shared_ptr<DecodeDrop> drop = {});
std::optional<QSize> pictureFileSize(const QString& path);

// What the last decode of this thread took (decodeInDecoder, or a queued decode waited for on it).
DecodeReport lastDecodeReport();
void setLastDecodeReport(const DecodeReport& report);

} // namespace skyvane
