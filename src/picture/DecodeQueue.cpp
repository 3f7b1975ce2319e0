#include "picture/DecodeQueue.h"

#include "net/DownloadLimits.h"
#include "picture/DecodeWire.h"
#include "picture/DecoderProcess.h"

#include <QPromise>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace skyvane {

namespace {

struct Job {
    QueuedDecode decode;
    QPromise<DecodedPicture> promise;
    quint64 order = 0;
    bool sized = false;
    bool retried = false;
    // In the queue's waiting ones now.
    bool queued = false;
    // Set to end its decoder: it was dropped, or an urgent decode needs its room.
    std::atomic<bool> stop = false;
    // The urgent decode it was ended for: it starts again only once that one no longer waits.
    std::weak_ptr<Job> yieldsTo;
    // The member's session it was queued in (decoderSession()).
    int session = 0;
    // What its size asked of memory, when that was more than any one decode is given.
    qint64 cappedFromBytes = 0;
};

// A thread of the queue, while it waits for a decode.
struct Runner {
    std::condition_variable wake;
    bool woken = false;
};

// What the decodes that run hold.
struct Holding {
    qint64 lightHeld = 0;
    qint64 largeHeld = 0;
    int serverRunning = 0;
    int largeRunning = 0;
    int longRunning = 0;
    int memberRunning = 0;
};

struct Queue {
    std::mutex mutex;
    // The runners that wait, the one that ran last at the back: it is woken first, so that a light
    // load keeps to one thread, whose caches and allocator's pages are warm (a picture's pixels on
    // a thread's first decode cost a page fault a page), rather than passing over every thread.
    std::vector<Runner*> idle;
    // Urgent ones first, then by when they were first queued.
    std::deque<std::shared_ptr<Job>> waiting;
    std::vector<std::shared_ptr<Job>> running;
    quint64 nextOrder = 0;
    bool started = false;
    Holding holding;
    int dropped = 0;
    int retried = 0;
    int endedForUrgent = 0;
    // Dropped while they waited, to be finished and freed on the queue's own thread for them, not on
    // the thread that dropped them (the window's, as a page is left): a page's bodies take a
    // hundred milliseconds and more to free.
    std::vector<std::shared_ptr<Job>> leaving;
    std::condition_variable leavingWake;
};

Queue& queue() {
    static auto* shared = new Queue;
    return *shared;
}

qint64 reservation(const Job& job) {
    return job.retried ? job.decode.fullMemoryBytes : job.decode.firstMemoryBytes;
}

bool isLarge(const QueuedDecode& decode) {
    return decode.fullMemoryBytes > kLightDecodeBytes;
}

bool isLong(const QueuedDecode& decode) {
    return decode.cpuMilliseconds > kLightDecodeCpuMs;
}

bool isDropped(const Job& job) {
    return job.decode.drop && job.decode.drop->isDropped();
}

// Whether the member's session the job was queued in has ended: it gets no decoder, wherever it is.
bool sessionEnded(const Job& job) {
    return job.session != decoderSession();
}

// Whether the job may start now beside what runs. Not yet sized: at once, as sizing takes no room.
bool fits(const Holding& held, const Job& job) {
    if (!job.sized)
        return true;
    if (job.decode.origin == PictureOrigin::Member)
        return held.memberRunning == 0;
    if (held.serverRunning >= decodeSlots())
        return false;
    if (isLong(job.decode) && held.longRunning >= decodeSlots() - 1)
        return false;
    const qint64 bytes = reservation(job);
    if (!isLarge(job.decode))
        return held.lightHeld + bytes <= lightDecodeRoomBytes();
    return held.largeRunning < decodeSlots() - 1 && held.largeHeld + bytes <= largestServerDecodeBytes();
}

void hold(Holding& held, const Job& job, int sign) {
    if (job.decode.origin == PictureOrigin::Member) {
        held.memberRunning += sign;
        return;
    }
    held.serverRunning += sign;
    if (isLong(job.decode))
        held.longRunning += sign;
    if (isLarge(job.decode)) {
        held.largeRunning += sign;
        held.largeHeld += sign * reservation(job);
    } else {
        held.lightHeld += sign * reservation(job);
    }
}

// Wakes the runner that waited last, if one waits: whatever changed may let a waiting job start.
void wakeOne(Queue& state) {
    if (state.idle.empty())
        return;
    Runner* runner = state.idle.back();
    state.idle.pop_back();
    runner->woken = true;
    runner->wake.notify_one();
}

// Whether the job waits for the urgent decode it was ended for, which still waits: started again
// ahead of it, it would take back the room it gave up and be ended again, and again.
bool yields(const Job& job) {
    const std::shared_ptr<Job> urgent = job.yieldsTo.lock();
    return urgent && urgent->queued;
}

// Whether a light job lacks the light room beside what `held` holds.
bool lacksLightRoom(const Holding& held, const Job& job) {
    return !isLarge(job.decode) && held.lightHeld + reservation(job) > lightDecodeRoomBytes();
}

// The first waiting job that may start now. One that may not holds back the jobs after it that would
// take the room it waits for as soon as some is freed: a large one every large one, and an urgent
// light one that lacks the light room every light one, so that it starts as soon as the light
// decodes that run have freed enough, not after the page's whole light backlog. A large one may
// still take a free slot meanwhile: the light decode whose end gives it the room frees a slot too.
std::deque<std::shared_ptr<Job>>::iterator firstFitting(Queue& state) {
    bool largeWaits = false;
    bool lightWaits = false;
    for (auto it = state.waiting.begin(); it != state.waiting.end(); ++it) {
        const Job& job = **it;
        const bool server = job.sized && job.decode.origin == PictureOrigin::Server;
        const bool large = server && isLarge(job.decode);
        if ((large && largeWaits) || (server && !large && lightWaits))
            continue;
        if (yields(job)) {
            largeWaits = largeWaits || large;
            continue;
        }
        if (fits(state.holding, job))
            return it;
        largeWaits = largeWaits || large;
        lightWaits = lightWaits || (server && job.decode.urgent && lacksLightRoom(state.holding, job));
    }
    return state.waiting.end();
}

// Whether ending `running` gives back something `urgent` lacks beside what `held` holds: a slot, a
// slot of the long ones, the light room, a slot of the large ones or the large room. A large decode
// holds none of the light room, so ending it gains a light decode nothing but a slot.
bool freesWhatItLacks(const Holding& held, const Job& running, const Job& urgent) {
    const QueuedDecode& wanted = urgent.decode;
    if (held.serverRunning >= decodeSlots())
        return true;
    if (isLong(wanted) && held.longRunning >= decodeSlots() - 1 && isLong(running.decode))
        return true;
    if (!isLarge(wanted))
        return !isLarge(running.decode) && lacksLightRoom(held, urgent);
    const qint64 bytes = reservation(urgent);
    return isLarge(running.decode) &&
           (held.largeRunning >= decodeSlots() - 1 || held.largeHeld + bytes > largestServerDecodeBytes());
}

// Ends what keeps waiting decodes from starting: dropped decodes that still run, and for the first
// urgent decode that does not fit, the fewest of the page's long or large decodes that together
// free what it lacks, the latest queued first; none when ending all it may would still not let it
// start. Those go back to their place once ended, and wait there until it has started.
void endWhatBlocks(Queue& state) {
    if (state.waiting.empty())
        return;
    for (const auto& running : state.running) {
        if (isDropped(*running))
            running->stop = true;
    }
    const auto urgent = std::find_if(state.waiting.begin(), state.waiting.end(), [&](const auto& job) {
        return job->decode.urgent && job->sized && job->decode.origin == PictureOrigin::Server;
    });
    if (urgent == state.waiting.end() || fits(state.holding, **urgent))
        return;
    Holding freed = state.holding;
    for (const auto& running : state.running)
        if (running->stop)
            hold(freed, *running, -1);
    std::vector<Job*> ending;
    for (auto it = state.running.rbegin(); it != state.running.rend() && !fits(freed, **urgent); ++it) {
        Job& running = **it;
        if (running.stop || running.decode.urgent || running.decode.origin != PictureOrigin::Server ||
            !(isLarge(running.decode) || isLong(running.decode)) ||
            !freesWhatItLacks(freed, running, **urgent))
            continue;
        hold(freed, running, -1);
        ending.push_back(&running);
    }
    if (!fits(freed, **urgent))
        return;
    // One ended early for a lack that later ones made up for after all keeps running.
    for (auto it = ending.begin(); it != ending.end();) {
        hold(freed, **it, 1);
        if (fits(freed, **urgent)) {
            it = ending.erase(it);
        } else {
            hold(freed, **it, -1);
            ++it;
        }
    }
    for (Job* running : ending) {
        running->stop = true;
        running->yieldsTo = *urgent;
        ++state.endedForUrgent;
    }
}

// The first waiting job that may start now, taken out of the queue; null when none may. Another one
// that may start too gets a runner of its own.
std::shared_ptr<Job> takeFitting(Queue& state) {
    const auto first = firstFitting(state);
    if (first == state.waiting.end()) {
        endWhatBlocks(state);
        return nullptr;
    }
    std::shared_ptr<Job> job = *first;
    state.waiting.erase(first);
    job->queued = false;
    if (job->sized) {
        hold(state.holding, *job, 1);
        state.running.push_back(job);
    }
    if (firstFitting(state) != state.waiting.end())
        wakeOne(state);
    else
        endWhatBlocks(state);
    return job;
}

// Puts a job in its place: urgent ones first, then by when it was first queued.
void requeue(Queue& state, std::shared_ptr<Job> job) {
    const auto place = std::find_if(state.waiting.begin(), state.waiting.end(), [&](const auto& other) {
        return other->decode.urgent != job->decode.urgent ? job->decode.urgent : other->order > job->order;
    });
    job->queued = true;
    state.waiting.insert(place, std::move(job));
}

void finish(Job& job, DecodedPicture result) {
    job.promise.addResult(std::move(result));
    job.promise.finish();
}

void countDropped(Queue& state) {
    const std::lock_guard lock(state.mutex);
    ++state.dropped;
}

void run() {
    Queue& state = queue();
    Runner self;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(state.mutex);
            while (!(job = takeFitting(state))) {
                self.woken = false;
                state.idle.push_back(&self);
                self.wake.wait(lock, [&] { return self.woken; });
            }
        }
        if (!job->sized) {
            QueuedDecode& decode = job->decode;
            // Taken to be sized, it is neither waiting nor running: a drop meanwhile is counted here.
            if (isDropped(*job) || sessionEnded(*job)) {
                countDropped(state);
                finish(*job, {});
                continue;
            }
            if (decode.size && !decode.size(decode)) {
                finish(*job, {});
                continue;
            }
            decode.fullMemoryBytes = std::max(decode.fullMemoryBytes, decode.firstMemoryBytes);
            if (decode.origin == PictureOrigin::Server) {
                const qint64 most = isLarge(decode) ? largestServerDecodeBytes() : lightDecodeRoomBytes();
                if (decode.fullMemoryBytes > most)
                    job->cappedFromBytes = decode.fullMemoryBytes;
                decode.fullMemoryBytes = std::min(decode.fullMemoryBytes, most);
                decode.firstMemoryBytes = std::min(decode.firstMemoryBytes, decode.fullMemoryBytes);
            }
            job->sized = true;
            {
                // This runner takes it, or what may start before it, as it looks again.
                const std::lock_guard lock(state.mutex);
                // Dropped, or its session ended, while it was sized: DecodeDrop::drop() and
                // endSessionDecodes() found it neither waiting nor running.
                if (!isDropped(*job) && !sessionEnded(*job)) {
                    requeue(state, job);
                    continue;
                }
                ++state.dropped;
            }
            finish(*job, {});
            continue;
        }
        const QueuedDecode& decode = job->decode;
        DecodedPicture result = decodeInDecoder(
            decode.bytes, decode.format, decode.limit,
            {reservation(*job), decode.cpuMilliseconds, decode.mostDecodedPixels, &job->stop, job->session},
            decode.roundToNearest, decode.origin);
        bool again = false;
        {
            const std::lock_guard lock(state.mutex);
            hold(state.holding, *job, -1);
            state.running.erase(std::find(state.running.begin(), state.running.end(), job));
            if (!isDropped(*job) && !sessionEnded(*job) && result.image.isNull()) {
                if (job->stop) {
                    // Ended for an urgent decode's room, not for anything of its own: it starts again
                    // from its place, its retry still its own.
                    job->stop = false;
                    again = true;
                } else if (!result.report.outOfTime && !result.report.cut && !job->retried &&
                           decode.firstMemoryBytes < decode.fullMemoryBytes) {
                    job->retried = true;
                    ++state.retried;
                    again = true;
                }
            }
            if (again)
                requeue(state, job);
            else if (result.image.isNull() && job->cappedFromBytes > 0 && !isDropped(*job) && !job->stop &&
                     !result.report.outOfTime && !result.report.cut)
                qCInfo(lcDecode,
                       "a picture was not decoded within the %lld MiB any one decode is given: its size asks "
                       "for %lld MiB",
                       static_cast<long long>(decode.fullMemoryBytes >> 20),
                       static_cast<long long>(job->cappedFromBytes >> 20));
            // The room it held may let others start: this runner looks again at once, and wakes
            // another for each more that may.
        }
        if (!again)
            finish(*job, isDropped(*job) ? DecodedPicture{} : std::move(result));
    }
}

// The queue's thread that finishes and frees the waiting decodes that were dropped.
void release() {
    Queue& state = queue();
    for (;;) {
        std::vector<std::shared_ptr<Job>> left;
        {
            std::unique_lock lock(state.mutex);
            state.leavingWake.wait(lock, [&] { return !state.leaving.empty(); });
            left.swap(state.leaving);
        }
        for (const auto& job : left)
            finish(*job, {});
    }
}

// Drops the waiting jobs that `leaves` picks: they leave the queue now, and are finished and freed
// on the queue's own thread for them.
template <class Leaves> void dropWaiting(Queue& state, Leaves leaves) {
    const size_t before = state.leaving.size();
    for (auto it = state.waiting.begin(); it != state.waiting.end();) {
        if (leaves(**it)) {
            (*it)->queued = false;
            state.leaving.push_back(std::move(*it));
            it = state.waiting.erase(it);
        } else {
            ++it;
        }
    }
    state.dropped += int(state.leaving.size() - before);
    if (state.leaving.size() > before)
        state.leavingWake.notify_one();
}

} // namespace

void DecodeDrop::drop() {
    if (dropped_.exchange(true))
        return;
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    dropWaiting(state, [this](const Job& job) { return job.decode.drop.get() == this; });
    for (const auto& running : state.running)
        state.dropped += running->decode.drop.get() == this;
    endWhatBlocks(state);
}

void endSessionDecodes() {
    endEveryDecoder();
    const int now = decoderSession();
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    dropWaiting(state, [now](const Job& job) { return job.session != now; });
}

QFuture<DecodedPicture> queueDecode(QueuedDecode decode) {
    auto job = std::make_shared<Job>();
    job->decode = std::move(decode);
    job->session = job->decode.session < 0 ? decoderSession() : job->decode.session;
    job->promise.start();
    QFuture<DecodedPicture> future = job->promise.future();
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    if (!state.started) {
        state.started = true;
        // One thread for each decode that may run at once, and the member's, and one for what is
        // dropped; never ended.
        for (int i = 0; i < decodeSlots() + 1; ++i)
            std::thread(run).detach();
        std::thread(release).detach();
    }
    if (isDropped(*job)) {
        finish(*job, {});
        return future;
    }
    // Of a flow that started before a sign-out and queues its decode after it: it never waits.
    if (sessionEnded(*job)) {
        qCInfo(lcDecode, "a picture of a member who has signed out was not queued");
        ++state.dropped;
        finish(*job, {});
        return future;
    }
    job->order = state.nextOrder++;
    requeue(state, std::move(job));
    wakeOne(state);
    endWhatBlocks(state);
    return future;
}

DecodeQueueState decodeQueueState() {
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    const Holding& held = state.holding;
    DecodeQueueState now;
    now.heldBytes = held.lightHeld + held.largeHeld;
    now.running = held.serverRunning + held.memberRunning;
    now.runningLarge = held.largeRunning;
    now.waiting = int(state.waiting.size());
    now.sizedWaiting = int(std::count_if(state.waiting.begin(), state.waiting.end(),
                                         [](const auto& job) { return job->sized; }));
    now.dropped = state.dropped;
    now.retried = state.retried;
    now.endedForUrgent = state.endedForUrgent;
    return now;
}

bool sizedDecodeWaits(const QByteArray& bytes) {
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    return std::any_of(state.waiting.begin(), state.waiting.end(),
                       [&](const auto& job) { return job->sized && job->decode.bytes == bytes; });
}

} // namespace skyvane
