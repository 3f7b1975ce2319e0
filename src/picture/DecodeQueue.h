#pragma once

// Step 3 of the picture path (README, "Where a picture goes"): the queue every decode waits in for
// its room and slot.

#include "picture/DecodeBudgets.h"
#include "picture/PictureDecoder.h"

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
//   yet, its retry too, holds back every large one queued after it, so that none waits for ever; an
//   urgent light one that lacks the light room holds back every light one queued after it, so that
//   it starts as soon as the light decodes that run have freed what it needs.
//   An urgent decode that finds the room or slots it lacks taken by a page's large or long ones ends
//   as few of those as free what it lacks, and none when that cannot make it fit; they go back to
//   their place and start again once it has started.
// - A decode nobody waits for any more (DecodeDrop) leaves the queue; one that runs is ended once
//   another waits.
// What the client and its decoders can hold for decodes, busy or idle, with their kept buffers, is
// at most decodeMemoryCapBytes().

// Held by whoever queues decodes, to drop them once nobody waits for their picture: a waiting one
// leaves the queue at once and gives no image (its future finishes, and its bytes are freed, on a
// thread of the queue's, never on the one that drops it), a running one is ended as soon as another
// decode waits. Any thread may hold and drop it.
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
    // The member's session the flow that queues it started in (decoderSession()); -1 for the one
    // now. A decode of a session that has ended is refused, as the queue takes it, as it has been
    // sized and as its decoder is taken: its future finishes with no image.
    int session = -1;
    std::shared_ptr<DecodeDrop> drop;
    // Run on a thread of the queue before the decode is placed, to read what it needs from the
    // bytes (its format and budgets); false fails it without a decode.
    std::function<bool(QueuedDecode&)> size;
};

// Queues the decode; the future gives its result once it has run.
QFuture<DecodedPicture> queueDecode(QueuedDecode decode);

// At sign-out: ends every decoder (endEveryDecoder()) and drops every decode queued in the session
// that ends, as a DecodeDrop drops its own, so that none of them starts afterwards in a decoder that
// the next member's pictures would get. One of them being sized or already taken, or queued later
// by a flow of that session, gets no decoder either.
void endSessionDecodes();

// Its room and slots: DecodeBudgets.h.

// For the tests and benchmarks: what the queue holds now.
struct DecodeQueueState {
    qint64 heldBytes = 0;
    int running = 0;
    int runningLarge = 0;
    int waiting = 0;
    int sizedWaiting = 0;   // of those waiting, the ones sized and placed
    int dropped = 0;        // decodes dropped so far, waiting or running
    int retried = 0;        // first tries that failed and were tried again, so far
    int endedForUrgent = 0; // running decodes ended to free room for an urgent one, so far
};
DecodeQueueState decodeQueueState();
// For the tests: whether a decode of exactly these bytes waits in the queue, sized and placed.
bool sizedDecodeWaits(const QByteArray& bytes);

} // namespace skyvane
