#include "net/DecodeQueue.h"

#include "net/DecodeWire.h"

#include <QPromise>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace skyvane {

namespace {

// What each decoder holds of its own, besides its decode: its pages once its readers are loaded
// (measured: 22 MiB resident, 19 of them the code of Qt and the readers, which every decoder shares,
// and 2 MiB of its own), the freed pages it keeps between pictures (at most 48 MiB, as the client
// checks), its kept picture bytes and pixels, and the address space it is given for its allocator's
// own mappings.
constexpr qint64 kDecoderOwnBytes =
    (32LL << 20) + (48LL << 20) + decodewire::kKeptInputBytes + decodewire::kCopiedPixelBytes + (32LL << 20);
// A member's picture: the budget of the largest picture the client takes from a file
// (BoundedImageDecode.h).
constexpr qint64 kMemberDecodeBytes = 3LL << 30;

struct Job {
    QueuedDecode decode;
    QPromise<WorkerDecode> promise;
    quint64 order = 0;
    bool sized = false;
    bool retried = false;
};

// A thread of the queue, while it waits for a decode.
struct Runner {
    std::condition_variable wake;
    bool woken = false;
};

struct Queue {
    std::mutex mutex;
    // The runners that wait, the one that ran last at the back: it is woken first, so that a light
    // load keeps to one thread, whose caches and allocator's pages are warm (a picture's pixels on
    // a thread's first decode cost a page fault a page), rather than passing over every thread.
    std::vector<Runner*> idle;
    std::deque<std::shared_ptr<Job>> waiting;
    quint64 nextOrder = 0;
    bool started = false;
    qint64 lightHeld = 0;
    qint64 largeHeld = 0;
    int serverRunning = 0;
    int largeRunning = 0;
    int memberRunning = 0;
};

Queue& queue() {
    static auto* shared = new Queue;
    return *shared;
}

qint64 reservation(const Job& job) {
    return job.retried ? job.decode.fullMemoryBytes : job.decode.firstMemoryBytes;
}

bool isLarge(const QueuedDecode& decode) {
    return decode.fullMemoryBytes > kLightDecodeBytes || decode.cpuMilliseconds > kLightDecodeCpuMs;
}

// Whether the job may start now beside what runs. Not yet sized: at once, as sizing takes no room.
bool fits(const Queue& state, const Job& job) {
    if (!job.sized)
        return true;
    if (job.decode.origin == PictureOrigin::Member)
        return state.memberRunning == 0;
    if (state.serverRunning >= decodeSlots())
        return false;
    const qint64 bytes = reservation(job);
    if (!isLarge(job.decode))
        return state.lightHeld + bytes <= lightDecodeRoomBytes();
    return state.largeRunning < decodeSlots() - 1 && state.largeHeld + bytes <= largestServerDecodeBytes();
}

void hold(Queue& state, const Job& job, int sign) {
    if (job.decode.origin == PictureOrigin::Member) {
        state.memberRunning += sign;
        return;
    }
    state.serverRunning += sign;
    if (isLarge(job.decode)) {
        state.largeRunning += sign;
        state.largeHeld += sign * reservation(job);
    } else {
        state.lightHeld += sign * reservation(job);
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

// The first waiting job that may start now, taken out of the queue; null when none may. Another one
// that may start too gets a runner of its own.
std::shared_ptr<Job> takeFitting(Queue& state) {
    const auto fitting = [&](const std::shared_ptr<Job>& one) { return fits(state, *one); };
    const auto first = std::find_if(state.waiting.begin(), state.waiting.end(), fitting);
    if (first == state.waiting.end())
        return nullptr;
    std::shared_ptr<Job> job = *first;
    state.waiting.erase(first);
    if (job->sized)
        hold(state, *job, 1);
    if (std::any_of(state.waiting.begin(), state.waiting.end(), fitting))
        wakeOne(state);
    return job;
}

// Puts a job back in its place: by when it was first queued.
void requeue(Queue& state, std::shared_ptr<Job> job) {
    const auto place =
        std::find_if(state.waiting.begin(), state.waiting.end(),
                     [&](const std::shared_ptr<Job>& other) { return other->order > job->order; });
    state.waiting.insert(place, std::move(job));
}

void finish(Job& job, WorkerDecode result) {
    job.promise.addResult(std::move(result));
    job.promise.finish();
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
            if (decode.size && !decode.size(decode)) {
                finish(*job, {});
                continue;
            }
            decode.fullMemoryBytes = std::max(decode.fullMemoryBytes, decode.firstMemoryBytes);
            if (decode.origin == PictureOrigin::Server) {
                const qint64 most = isLarge(decode) ? largestServerDecodeBytes() : lightDecodeRoomBytes();
                decode.fullMemoryBytes = std::min(decode.fullMemoryBytes, most);
                decode.firstMemoryBytes = std::min(decode.firstMemoryBytes, decode.fullMemoryBytes);
            }
            job->sized = true;
            // This runner takes it, or what may start before it, as it looks again.
            const std::lock_guard lock(state.mutex);
            requeue(state, job);
            continue;
        }
        const QueuedDecode& decode = job->decode;
        WorkerDecode result =
            decodeInWorker(decode.bytes, decode.format, decode.limit,
                           {reservation(*job), decode.cpuMilliseconds, decode.mostDecodedPixels},
                           decode.roundToNearest, decode.origin);
        const bool again = result.image.isNull() && !result.report.outOfTime && !result.report.cut &&
                           !job->retried && decode.firstMemoryBytes < decode.fullMemoryBytes;
        {
            const std::lock_guard lock(state.mutex);
            hold(state, *job, -1);
            if (again) {
                job->retried = true;
                requeue(state, job);
            }
            // The room it held may let others start: this runner looks again at once, and wakes
            // another for each more that may.
        }
        if (!again)
            finish(*job, std::move(result));
    }
}

} // namespace

QFuture<WorkerDecode> queueDecode(QueuedDecode decode) {
    auto job = std::make_shared<Job>();
    job->decode = std::move(decode);
    job->promise.start();
    QFuture<WorkerDecode> future = job->promise.future();
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    if (!state.started) {
        state.started = true;
        // One thread for each decode that may run at once, and the member's; never ended.
        for (int i = 0; i < decodeSlots() + 1; ++i)
            std::thread(run).detach();
    }
    job->order = state.nextOrder++;
    state.waiting.push_back(std::move(job));
    wakeOne(state);
    return future;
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
    return serverDecodeRoomBytes() - lightDecodeRoomBytes();
}

int decodeSlots() {
    static const int slots = std::max(2, QThread::idealThreadCount());
    return slots;
}

qint64 serverDecodeMemoryCapBytes() {
    return serverDecodeRoomBytes() + qint64(decodeSlots()) * kDecoderOwnBytes;
}

qint64 decodeMemoryCapBytes() {
    return serverDecodeMemoryCapBytes() + kMemberDecodeBytes + kDecoderOwnBytes;
}

DecodeQueueState decodeQueueState() {
    Queue& state = queue();
    const std::lock_guard lock(state.mutex);
    return {state.lightHeld + state.largeHeld, state.serverRunning + state.memberRunning, state.largeRunning,
            int(state.waiting.size())};
}

} // namespace skyvane
