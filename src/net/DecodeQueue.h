#pragma once

#include "net/DecodeWorker.h"

#include <QByteArray>
#include <QFuture>

#include <atomic>
#include <functional>
#include <memory>

namespace skyvane {

// The client's own queue of picture decodes. Decodes run on threads of the queue's own, one for
// each decode that may run at once, never on the shared thread pool: a decode waiting for room holds
// no thread that other work needs. Whatever is queued ahead of it, a picture that fits starts at
// once:
// - Server pictures share a room of memory (serverDecodeRoomBytes()), split in two: a light part
//   for ordinary pictures (lightDecodeRoomBytes()) and the rest for large ones. A large picture never
//   takes the room of ordinary ones, and large or long ones take at most decodeSlots() - 1 of the
//   slots, so that a picture that holds its processor time for seconds never holds every slot.
// - A server picture is first given what its reader's own image takes, with a margin; one that then
//   fails is tried once more with its full budget, when that room is free (a large one that needed
//   more shows), unless it ran out of time or its data ends early, which more memory does not mend.
// - A member's own pictures are decoded one at a time, outside the room, in decoders that have never
//   had a server's picture.
// - Decodes start by urgency, then in the order they were queued: what the member asked for last (an
//   opened photo, a preview) goes ahead of a page's backlog, and a large decode that does not fit
//   yet, its retry too, holds back every large one queued after it, so that none waits for ever.
//   An urgent large decode that finds the large room or slots taken by a page's ends as many of
//   those as it needs; they go back to their place and start again later.
// - A decode nobody waits for any more (DecodeDrop) leaves the queue; one that runs is ended once
//   another waits.
// What the client and its decoders can hold for decodes, busy or idle, with their kept buffers, is
// at most decodeMemoryCapBytes().

// Held by whoever queues decodes, to drop them once nobody waits for their picture: a waiting one
// leaves the queue at once and gives no image, a running one is ended as soon as another decode
// waits. Any thread may hold and drop it.
class DecodeDrop {
public:
    void drop();
    bool isDropped() const { return dropped_.load(); }

private:
    std::atomic<bool> dropped_ = false;
};

struct QueuedDecode {
    QByteArray bytes;
    QByteArray format;
    int limit = 0;
    bool roundToNearest = false;
    PictureOrigin origin = PictureOrigin::Server;
    // What a first try is given, and the one retry of a first try that fails (none when the same).
    qint64 firstMemoryBytes = 0;
    qint64 fullMemoryBytes = 0;
    qint64 cpuMilliseconds = 0;
    qint64 mostDecodedPixels = 0;
    // Goes ahead of every decode that is not.
    bool urgent = false;
    std::shared_ptr<DecodeDrop> drop;
    // Run on a thread of the queue before the decode is placed, to read what it needs from the
    // bytes (its format and budgets); false fails it without a decode.
    std::function<bool(QueuedDecode&)> size;
};

// Queues the decode; the future gives its result once it has run.
QFuture<WorkerDecode> queueDecode(QueuedDecode decode);

// The memory decodes of server pictures may hold at once, in all: 1 GiB, or a quarter of the
// computer's memory when that is less.
qint64 serverDecodeRoomBytes();
// The part of it kept for ordinary pictures, and the most any one large picture is given.
qint64 lightDecodeRoomBytes();
qint64 largestServerDecodeBytes();
// A decode is light when its full budget is at most this: any ordinary picture at the sizes a page
// asks for, a camera photo reduced to a thumbnail among them. Its processor time does not make it
// large; a decode allowed more than kLightDecodeCpuMs is long, and long ones, light or large, take
// at most decodeSlots() - 1 of the slots, so that one holding its processor time for seconds never
// holds every slot.
inline constexpr qint64 kLightDecodeBytes = 64LL << 20;
inline constexpr qint64 kLightDecodeCpuMs = 2'000;
// Server decodes that run at once: one for each processor, and at least two.
int decodeSlots();
// The picture bytes the image store (MacImageStore.h) holds at once, besides what it downloads: the
// bodies it has read and that wait for their decodes or are being decoded. A page's download starts
// only below it; at most kMostPictureDownloads download at once, each of at most kMaxImageBytes.
qint64 pictureBytesRoomBytes();
// Qt's connections to one host: more would only wait inside Qt, in an order of its own.
inline constexpr int kMostPictureDownloads = 6;
// Of those, kLatestPictureDownloads are kept for the pictures asked for last, which start whatever the
// room holds, so that what the member has just scrolled to is not held behind a page's large bodies;
// each of at most kLatestPictureBytes (a thumbnail's body). One that turns out larger goes on among
// the others when there is room, else back to its place, known to be large.
inline constexpr int kLatestPictureDownloads = 2;
inline constexpr qint64 kLatestPictureBytes = 8LL << 20;
// The most the client and all its decoders hold for the server's pictures, whatever the page:
// - the bytes: the room above, and the bodies of the downloads that started below it;
// - the decodes' room (serverDecodeRoomBytes());
// - each decoder's own (an idle decoder, its kept buffers and its slack), and its input memfd past
//   the kept part, which holds a picture's bytes while it decodes and is kept for the next one: at
//   most a download's cap.
// decodeMemoryCapBytes() adds a member's picture decoded meanwhile.
qint64 serverDecodeMemoryCapBytes();
qint64 decodeMemoryCapBytes();

// For the tests and benchmarks: what the queue holds now.
struct DecodeQueueState {
    qint64 heldBytes = 0;
    int running = 0;
    int runningLarge = 0;
    int waiting = 0;
    int sizedWaiting = 0; // of those waiting, the ones sized and placed
    int dropped = 0;      // decodes dropped so far, waiting or running
    int retried = 0;      // first tries that failed and were tried again, so far
};
DecodeQueueState decodeQueueState();

} // namespace skyvane
