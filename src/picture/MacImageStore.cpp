#include "picture/MacImageStore.h"

#include "net/APIClient.h"
#include "net/AbortReply.h"
#include "net/DownloadLimits.h"
#include "net/DownloadThread.h"
#include "net/NetworkTrust.h"
#include "net/ThreadGate.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/PictureHeader.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace skyvane {

namespace {

constexpr int kImageSessionTimeoutMs = 30'000;
constexpr int kImageRequestTimeoutMs = 60'000;
// What a download reads ahead of the store: while it is not read, Qt stops reading it from the
// network.
constexpr qint64 kPageReadAheadBytes = 1LL << 20;
// The longest the page's downloads wait for the lane's and urgent ones at a stretch, far within the
// transfer time-out: a lane's download that stalls holds them no longer.
constexpr qint64 kPageWaitsMostMs = 2'000;
// However the lane's downloads follow each other, the page is held back at most this share of the
// time the store has been busy: it starts with kPageWaitsMostMs of waiting (the first pictures the
// member asks on a page are done first, as before any stretch of the lane), and then earns a
// millisecond of waiting for every kPageWaitEarnedPerMs milliseconds it reads, up to that, so that
// it takes at most 5/4 of its time alone and those 2 s. A wait starts only with kPageWaitsLeastMs
// earned: no timer for a few milliseconds of waiting.
constexpr qint64 kPageWaitEarnedPerMs = 4;
constexpr qint64 kPageWaitsLeastMs = 250;
// A lane's download gives its place to a picture asked at least kLaterAskMs after it started (not
// one of the same page's, asked with it), once it has had kLaneTurnMs: a body that stalls, trickles
// or never comes holds the pictures asked last no longer, and is asked for again afterwards.
constexpr qint64 kLaterAskMs = 200;
constexpr qint64 kLaneTurnMs = 500;
// How far into a body that started in the lane past the room its header is looked for.
constexpr qint64 kHeaderSoughtBytes = 256LL << 10;

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// ---- the memory cache ------------------------------------------------------------------------

ImageMemoryCache::ImageMemoryCache(qint64 totalCostLimit, int countLimit)
    : totalCostLimit_(totalCostLimit), countLimit_(countLimit) {}

QImage ImageMemoryCache::object(const QString& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return {};
    uses_.splice(uses_.begin(), uses_, it->use);
    return it->image;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image, qint64 cost) {
    if (const auto it = entries_.find(key); it != entries_.end())
        remove(it);
    if (cost > totalCostLimit_ || countLimit_ < 1)
        return; // would only push everything else out and then itself
    uses_.push_front(key);
    entries_.insert(key, Entry{image, cost, uses_.begin()});
    totalCost_ += cost;
    while (!uses_.empty() && (totalCost_ > totalCostLimit_ || entries_.size() > countLimit_))
        remove(entries_.find(uses_.back()));
}

void ImageMemoryCache::clear() {
    entries_.clear();
    uses_.clear();
    totalCost_ = 0;
}

void ImageMemoryCache::remove(QHash<QString, Entry>::iterator entry) {
    totalCost_ -= entry->cost;
    uses_.erase(entry->use);
    entries_.erase(entry);
}

// ---- downloads ---------------------------------------------------------------------------------

// One picture's download and decode, between the store on the main thread and its download thread.
struct MacImageStore::PictureFetch {
    QNetworkRequest request;
    int limit = 0;
    qint64 byteCap = 0;
    std::atomic<bool> urgent = false;
    std::shared_ptr<DecodeDrop> drop = std::make_shared<DecodeDrop>();
    // Finished once: with the decode's result, or with no image.
    QPromise<DecodedPicture> promise;
    // The download thread's own: the reply, the body read out of it so far, and what of the store's
    // room for picture bytes it holds (its body, until its decode has ended).
    QNetworkReply* reply = nullptr;
    QByteArray body;
    qint64 held = 0;
    bool overCap = false;
    // When it was asked for, among the store's downloads; whether it downloads in the lane of the
    // pictures asked for last, and whether it started there past the room (its bytes then count in
    // the lane's allowance until its decode has ended); whether its body is known to be larger than
    // a thumbnail's, which the lane then leaves to the page, and how many downloads had been asked
    // for when that was found.
    quint64 order = 0;
    bool latest = false;
    bool pastRoom = false;
    bool large = false;
    quint64 largeSince = 0;
    // When it was asked for (on the main thread) and when its download last started, on steadyMs();
    // whether its header has been looked at, past the room.
    qint64 askedMs = 0;
    qint64 beganMs = 0;
    bool sized = false;
    std::atomic<bool> settled = false;

    // Once, from whichever thread gets there first: the decode queue's, or the store's after its
    // downloads have ended.
    void settle(DecodedPicture decoded) {
        if (settled.exchange(true))
            return;
        promise.addResult(std::move(decoded));
        promise.finish();
    }
};

// The store's downloads, on a thread of their own: the bodies are read there and handed to the
// decode queue from there, so that no picture's bytes pass through the main thread.
class MacImageStore::Downloads : public QObject {
public:
    Downloads() : session_(NetworkTrust::makeSession(this, kImageSessionTimeoutMs)) {}
    ~Downloads() override { gate_->close(); }

    QNetworkAccessManager* session() const { return session_; }

    // From the main thread.
    void start(std::shared_ptr<PictureFetch> fetch) {
        QMetaObject::invokeMethod(this, [this, fetch = std::move(fetch)]() mutable {
            fetch->order = nextOrder_++;
            waiting_.push_back(std::move(fetch));
            startWaiting();
        });
    }
    void hurry(const std::shared_ptr<PictureFetch>& fetch) {
        fetch->urgent = true;
        QMetaObject::invokeMethod(this, [this, fetch] {
            take(fetch); // what it held back while it was the page's
            startWaiting();
        });
    }
    void stop(std::shared_ptr<PictureFetch> fetch) {
        fetch->drop->drop();
        QMetaObject::invokeMethod(this, [this, fetch = std::move(fetch)] {
            if (const auto it = std::find(waiting_.begin(), waiting_.end(), fetch); it != waiting_.end()) {
                waiting_.erase(it);
                fetch->settle({});
            } else if (fetch->reply) {
                abortReply(fetch->reply);
            }
        });
    }

    qint64 peakHeldBytes() const { return peak_.load(); }
    void setHeldBytesRoom(qint64 bytes, qint64 latestBytes) {
        QMetaObject::invokeMethod(this, [this, bytes, latestBytes] {
            room_ = bytes;
            latestRoom_ = latestBytes;
            peak_ = held_;
            startWaiting();
        });
    }

private:
    static constexpr int kPagePlaces = kMostDownloads - kLatestPictureDownloads;

    // Urgent downloads first, then the page's in the order asked, while the bodies read and waiting
    // for their decodes hold less than the room (the first at once), and the lane of the pictures
    // asked for last, which waits for no room. What the store holds for pictures is then at most the
    // room, kMostDownloads bodies of at most kMaxImageBytes and the lane's allowance past the room
    // (DecodeBudgets.h).
    void startWaiting() {
        startUrgent();
        if (!roomIsFull()) {
            while (running_ < kPagePlaces && running() < kMostDownloads && !waiting_.empty())
                begin(waiting_.front(), false, false);
        }
        startLatest();
        if (started_.empty() && waiting_.empty()) {
            // Idle: the next page starts with its whole wait again.
            pageWaitEarnedParts_ = kPageWaitsMostMs * kPageWaitEarnedPerMs;
            pageWaitClock_.start();
        }
        if (!favouredRunning() && pageWaits_) {
            endPageWait();
            QMetaObject::invokeMethod(
                this, [this] { readPage(); }, Qt::QueuedConnection);
        }
    }

    int running() const { return running_ + latestRunning_; }
    bool roomIsFull() const { return held_ > 0 && held_ >= room_; }
    static bool isPage(const PictureFetch& fetch) { return !fetch.latest && !fetch.urgent; }
    bool favouredRunning() const {
        return std::any_of(started_.begin(), started_.end(),
                           [](const auto& fetch) { return !isPage(*fetch); });
    }

    // The processor and the network go to the pictures asked for last and the urgent ones first:
    // while any of those downloads, the page's large bodies are not read, so that neither the server
    // nor this thread spends its time on their bytes, for as long as the page has earned
    // (kPageWaitEarnedPerMs), however many stretches the lane's downloads make. The page's
    // thumbnails go on: they are done about as soon.
    bool pageWaits() {
        if (!favouredRunning())
            return false;
        if (!pageWaits_) {
            const qint64 earned = earnedPageWaitMs();
            if (earned < kPageWaitsLeastMs)
                return false;
            pageWaits_ = true;
            pageWait_.start(int(earned), this);
        }
        return true;
    }
    // What the page has earned of waiting by now: a kPageWaitEarnedPerMs-th of the time it did not
    // wait since it was last counted, less the time it waited since. Counted in parts of a
    // millisecond, as it is counted every few milliseconds.
    qint64 earnedPageWaitMs() {
        if (!pageWaitClock_.isValid())
            pageWaitClock_.start();
        const qint64 passed = pageWaitClock_.restart();
        pageWaitEarnedParts_ += pageWaits_ ? -passed * kPageWaitEarnedPerMs : passed;
        pageWaitEarnedParts_ =
            std::clamp<qint64>(pageWaitEarnedParts_, 0, kPageWaitsMostMs * kPageWaitEarnedPerMs);
        return pageWaitEarnedParts_ / kPageWaitEarnedPerMs;
    }
    void endPageWait() {
        earnedPageWaitMs();
        pageWaits_ = false;
        pageWait_.stop();
    }
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == laneTurn_.timerId()) {
            laneTurn_.stop();
            return startWaiting();
        }
        if (event->timerId() != pageWait_.timerId())
            return QObject::timerEvent(event);
        endPageWait();
        readPage();
    }
    // Reads what the page's downloads have held back.
    void readPage() {
        const std::vector<std::shared_ptr<PictureFetch>> running = started_;
        for (const auto& fetch : running) {
            if (fetch->reply && isPage(*fetch))
                take(fetch);
        }
    }

    // An urgent download starts at once, within the stated cap: in a free place, else in that of the
    // page's download that has received the fewest bytes, which goes back to its own place in the
    // queue. The cap is asked first: no body is given away while the urgent one could not start, nor
    // for one nobody waits for any more (dropped before its stop() has reached this thread).
    void startUrgent() {
        for (;;) {
            const auto urgent = std::find_if(waiting_.begin(), waiting_.end(), [](const auto& fetch) {
                return fetch->urgent.load() && !fetch->drop->isDropped();
            });
            if (urgent == waiting_.end())
                return;
            std::shared_ptr<PictureFetch> giving;
            if (running() >= kMostDownloads) {
                giving = fewestReceived([](const PictureFetch& running) { return !running.urgent; });
                if (!giving)
                    return;
            }
            if (!withinTheCap(**urgent, giving.get()))
                return;
            const std::shared_ptr<PictureFetch> fetch = *urgent;
            if (giving)
                putBack(giving);
            begin(fetch, false, false);
        }
    }

    // The lane: the pictures asked for last, newest first, whatever the page's backlog, and while the
    // room is full too, within an allowance of their own (kLatestPicturesPastRoomBytes): what the
    // member has just scrolled to waits for no page. When its places are taken by the page's bodies
    // found large there, a picture asked for after that was found takes one back: the page's large
    // body that has received the fewest bytes goes back to its own place.
    void startLatest() {
        laneTurn_.stop();
        for (;;) {
            const bool pastRoom = roomIsFull();
            if (pastRoom && latestPastRoom_ >= latestRoom_)
                return;
            const auto next = std::find_if(waiting_.rbegin(), waiting_.rend(), [&](const auto& fetch) {
                return !fetch->large && !fetch->urgent && !fetch->drop->isDropped() &&
                       (!pastRoom || fetch->order >= pastRoomFloor_);
            });
            if (next == waiting_.rend())
                return;
            const std::shared_ptr<PictureFetch> fetch = *next;
            if (latestRunning_ >= kLatestPictureDownloads) {
                if (!takeLanePlaceFor(*fetch))
                    return;
            } else if (running() >= kMostDownloads) {
                const std::shared_ptr<PictureFetch> giving = fewestReceived([&](const PictureFetch& running) {
                    return running.large && !running.latest && !running.urgent &&
                           running.largeSince <= fetch->order;
                });
                if (!giving)
                    return;
                putBack(giving);
            }
            begin(fetch, true, pastRoom);
        }
    }

    // The lane's places all taken: the one of a picture asked for well before `fetch` (kLaterAskMs)
    // that has had its turn (kLaneTurnMs) and has received the fewest bytes gives its place, and waits
    // again in its own. False when none may yet; then this looks again when the first has had its
    // turn.
    bool takeLanePlaceFor(const PictureFetch& fetch) {
        const qint64 now = steadyMs();
        qint64 nextTurn = -1;
        const std::shared_ptr<PictureFetch> giving = fewestReceived([&](const PictureFetch& running) {
            if (!running.latest || running.urgent || fetch.askedMs - running.beganMs < kLaterAskMs)
                return false;
            const qint64 turnEnds = running.beganMs + kLaneTurnMs;
            if (turnEnds <= now)
                return true;
            nextTurn = nextTurn < 0 ? turnEnds : std::min(nextTurn, turnEnds);
            return false;
        });
        if (giving) {
            putBack(giving);
            return true;
        }
        if (nextTurn >= 0)
            laneTurn_.start(int(nextTurn - now) + 1, this);
        return false;
    }

    // Of the downloads running that `may` allows, the one that has received the fewest bytes (of
    // those, the one started last); none when there is none.
    std::shared_ptr<PictureFetch> fewestReceived(const std::function<bool(const PictureFetch&)>& may) const {
        std::shared_ptr<PictureFetch> fewest;
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            if (may(**it) && (!fewest || (*it)->body.size() < fewest->body.size()))
                fewest = *it;
        }
        return fewest;
    }

    // Whether an urgent download may start above the room, in the place `giving` gives up if any:
    // what is held, and what the downloads running and it may still add, stay within the stated cap
    // (serverDecodeMemoryCapBytes()), the room and kMostDownloads bodies of at most kMaxImageBytes.
    // The page's downloads keep to it too, as each starts below the room. Bodies waiting for their
    // decodes far past the room hold it back.
    bool withinTheCap(const PictureFetch& fetch, const PictureFetch* giving) const {
        qint64 bytes = held_ + fetch.byteCap - (giving ? giving->held : 0);
        for (const auto& running : started_) {
            if (running.get() != giving)
                bytes += std::max<qint64>(0, running->byteCap - running->body.size());
        }
        return bytes <= room_ + kMostDownloads * kMaxImageBytes;
    }

    void begin(std::shared_ptr<PictureFetch> fetch, bool latest, bool pastRoom) {
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), fetch));
        if (fetch->drop->isDropped()) {
            fetch->settle({});
            return;
        }
        // Should Qt ever hold requests back, the page's go last.
        fetch->request.setPriority(fetch->urgent ? QNetworkRequest::HighPriority
                                   : latest      ? QNetworkRequest::NormalPriority
                                                 : QNetworkRequest::LowPriority);
        QNetworkReply* reply = session_->get(fetch->request);
        reply->setReadBufferSize(kPageReadAheadBytes);
        fetch->reply = reply;
        fetch->latest = latest;
        fetch->pastRoom = pastRoom;
        fetch->beganMs = steadyMs();
        ++(latest ? latestRunning_ : running_);
        started_.push_back(fetch);
        capDownload(reply, fetch->byteCap);
        // Read as it arrives, so that the body is held once, not in the reply's buffer as well.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, fetch] { measure(fetch, 0); });
        connect(reply, &QNetworkReply::readyRead, this, [this, fetch] { take(fetch); });
        connect(reply, &QNetworkReply::finished, this, [this, fetch] { downloaded(fetch); });
    }

    // Notes a body found larger than a thumbnail's (announced, or as it arrives), which the lane
    // leaves to the page. One in the lane leaves its place there: it goes on among the page's
    // downloads, which start no other until their own places are free again; one that started past
    // the room does so only where a page's download could start now, else it goes back to its place
    // in the queue. False when it did.
    bool measure(const std::shared_ptr<PictureFetch>& fetch, qint64 more) {
        if (fetch->large || !fetch->reply)
            return true;
        const qint64 announced = fetch->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (std::max(announced, fetch->body.size() + more) <= kLatestPictureBytes)
            return true;
        fetch->large = true;
        fetch->largeSince = nextOrder_;
        return !fetch->latest || leaveLane(fetch);
    }

    // A body that started in the lane past the room and whose header declares a large decode leaves
    // the lane as one found larger than a thumbnail's does: its bytes would hold the lane's allowance
    // until that decode has ended, behind the page's own large ones, and the pictures asked for after
    // it would wait as long. Looked for in its first bytes. False when it went back to its place.
    bool sizeByHeader(const std::shared_ptr<PictureFetch>& fetch) {
        if (fetch->sized || fetch->large || !fetch->latest || !fetch->pastRoom)
            return true;
        const std::optional<PictureHeader> header = readPictureHeader(fetch->body);
        if (!header) {
            fetch->sized = fetch->body.size() >= kHeaderSoughtBytes;
            return true;
        }
        fetch->sized = true;
        if (decodeMemoryBytes(*header, fetch->limit) <= kLightDecodeBytes)
            return true;
        fetch->large = true;
        fetch->largeSince = nextOrder_;
        return leaveLane(fetch);
    }

    // One in the lane found large leaves its place there (measure()). False when it went back to its
    // place in the queue.
    bool leaveLane(const std::shared_ptr<PictureFetch>& fetch) {
        // Later, not in the middle of reading its body.
        QMetaObject::invokeMethod(
            this, [this] { startWaiting(); }, Qt::QueuedConnection);
        if (fetch->pastRoom && !fetch->drop->isDropped() && (running_ >= kPagePlaces || roomIsFull())) {
            pastRoomFloor_ = std::max(pastRoomFloor_, fetch->order + 1);
            putBack(fetch);
            return false;
        }
        if (std::exchange(fetch->pastRoom, false))
            latestPastRoom_ -= fetch->held;
        fetch->latest = false;
        --latestRunning_;
        ++running_;
        return true;
    }

    // Ends a running download, which gives back its body so far and waits again in its place.
    void putBack(const std::shared_ptr<PictureFetch>& fetch) {
        started_.erase(std::find(started_.begin(), started_.end(), fetch));
        --(fetch->latest ? latestRunning_ : running_);
        QNetworkReply* reply = std::exchange(fetch->reply, nullptr);
        disconnect(reply, nullptr, this, nullptr);
        abortReply(reply);
        reply->deleteLater();
        fetch->body.clear();
        account(*fetch, -fetch->held);
        fetch->latest = false;
        fetch->pastRoom = false;
        const auto place = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](const auto& other) { return other->order > fetch->order; });
        waiting_.insert(place, fetch);
    }

    void take(const std::shared_ptr<PictureFetch>& fetch, bool finished = false) {
        if (!fetch->reply || fetch->overCap)
            return;
        const qint64 available = fetch->reply->bytesAvailable();
        if (available <= 0 || !measure(fetch, available) ||
            (!finished && isPage(*fetch) && fetch->large && pageWaits()))
            return;
        if (fetch->body.size() + available > fetch->byteCap) {
            fetch->overCap = true;
            abortReply(fetch->reply);
            return;
        }
        fetch->body += fetch->reply->readAll();
        account(*fetch, available);
        sizeByHeader(fetch);
    }

    void account(PictureFetch& fetch, qint64 bytes) {
        fetch.held += bytes;
        held_ += bytes;
        if (fetch.pastRoom)
            latestPastRoom_ += bytes;
        peak_ = std::max(peak_.load(), held_);
    }

    void downloaded(const std::shared_ptr<PictureFetch>& fetch) {
        take(fetch, true);
        if (!fetch->reply)
            return; // found too large for the lane past the room: it waits again
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
            std::exchange(fetch->reply, nullptr), [](QNetworkReply* r) { r->deleteLater(); });
        --(fetch->latest ? latestRunning_ : running_);
        started_.erase(std::find(started_.begin(), started_.end(), fetch));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (fetch->drop->isDropped() || fetch->overCap || downloadExceededCap(reply.get()) ||
            reply->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() < 200 ||
            status.toInt() > 299) {
            fetch->body.clear();
            account(*fetch, -fetch->held);
            fetch->settle({});
        } else {
            reply.reset();
            // The client's decode queue runs it: no thread waits for its turn. Its bytes are held
            // until the decode has ended.
            // The queue's thread answers, and may do so after these downloads have ended (at quit).
            queueServerPicture(std::exchange(fetch->body, {}), fetch->limit, fetch->urgent, fetch->drop)
                .then(QtFuture::Launch::Sync, [gate = gate_, fetch](DecodedPicture decoded) {
                    gate->post([fetch](Downloads& downloads) {
                        downloads.account(*fetch, -fetch->held);
                        downloads.startWaiting();
                    });
                    fetch->settle(std::move(decoded));
                });
        }
        startWaiting();
    }

    const std::shared_ptr<ThreadGate<Downloads>> gate_ = std::make_shared<ThreadGate<Downloads>>(this);
    QNetworkAccessManager* session_;
    std::deque<std::shared_ptr<PictureFetch>> waiting_;
    // The downloads running, in the order they started.
    std::vector<std::shared_ptr<PictureFetch>> started_;
    int running_ = 0;
    int latestRunning_ = 0;
    quint64 nextOrder_ = 0;
    // Past the room, the lane takes only pictures asked for after the last one it found there too
    // large to go on, so that it does not try a page's backlog of large bodies one by one; those
    // asked for after that one (the member's, asked meanwhile) it still takes.
    quint64 pastRoomFloor_ = 0;
    qint64 room_ = pictureBytesRoomBytes();
    qint64 latestRoom_ = kLatestPicturesPastRoomBytes;
    qint64 held_ = 0;
    // What the downloads that started in the lane past the room hold, until their decodes end.
    qint64 latestPastRoom_ = 0;
    std::atomic<qint64> peak_ = 0;
    // Whether the page's downloads are held back now, until when, and what they have earned of
    // waiting (pageWaits()) when the clock last counted it.
    QBasicTimer pageWait_;
    bool pageWaits_ = false;
    // Set while a picture waits for a lane's download to have had its turn (takeLanePlaceFor()).
    QBasicTimer laneTurn_;
    QElapsedTimer pageWaitClock_;
    qint64 pageWaitEarnedParts_ = kPageWaitsMostMs * kPageWaitEarnedPerMs; // kPageWaitEarnedPerMs a ms
};

// One running download and everyone waiting for it. Main thread only.
struct MacImageStore::Download {
    QString key;
    bool done = false;
    bool cancelled = false; // stopped by clear() or left by every waiter: gives no image
    bool urgent = false;
    QImage result;
    std::shared_ptr<PictureFetch> fetch;
    // Callers waiting for it that have not cancelled.
    int waiting = 0;
    std::vector<std::function<void()>> waiters;
};

// Waits for a download to finish, or for the waiter's own cancellation, whichever comes first.
class MacImageStore::DownloadWait {
public:
    DownloadWait(std::shared_ptr<Download> download, CancellationToken cancel)
        : download_(std::move(download)), cancel_(std::move(cancel)) {}

    bool await_ready() const { return download_->done || cancel_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto resumed = std::make_shared<bool>(false);
        std::function<void()> resume = [waiter, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            waiter.resume();
        };
        download_->waiters.push_back(resume);
        // Resumed from the event loop: whoever cancels may be in the middle of its destructor.
        cancelHook_ =
            cancel_.onCancel([resume] { QTimer::singleShot(0, QCoreApplication::instance(), resume); });
    }
    void await_resume() const {}

private:
    std::shared_ptr<Download> download_;
    CancellationToken cancel_;
    std::shared_ptr<void> cancelHook_;
};

namespace {

MacImageStore* sharedStore = nullptr;

} // namespace

MacImageStore& MacImageStore::shared() {
    Q_ASSERT(onMainThread());
    if (!sharedStore)
        sharedStore = new MacImageStore();
    return *sharedStore;
}

MacImageStore* MacImageStore::existing() {
    Q_ASSERT(onMainThread());
    return sharedStore;
}

MacImageStore::MacImageStore() : downloads_(new Downloads), cache_(kTotalCostLimit, kCountLimit) {
    // Ended as the application quits, whatever it still downloads (DownloadThread.h); what is asked
    // afterwards (a view cancelling its load as it goes) gives no image.
    new DownloadThread(downloads_, QStringLiteral("skyvane-pictures"), DownloadThread::Worker::DeletedAtEnd,
                       [this] { downloads_ = nullptr; });
}

QNetworkAccessManager* MacImageStore::downloadSession() const {
    return downloads_ ? downloads_->session() : nullptr;
}

void MacImageStore::setPictureBytesRoom(qint64 bytes, qint64 latestPastRoomBytes) {
    if (downloads_)
        downloads_->setHeldBytesRoom(bytes, latestPastRoomBytes);
}

qint64 MacImageStore::peakPictureBytes() const {
    return downloads_ ? downloads_->peakHeldBytes() : 0;
}

QString MacImageStore::cacheKey(const QUrl& url, const std::optional<QString>& token, int limit) {
    const QString tokenPart =
        token ? QString::fromLatin1(
                    QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex())
              : QStringLiteral("public");
    return url.toString(QUrl::FullyEncoded) + u'|' + QString::number(limit) + u'|' + tokenPart;
}

qint64 MacImageStore::cost(const QImage& image) {
    return qint64(image.width()) * qint64(image.height()) * 4;
}

bool MacImageStore::isFetchableAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

QCoro::Task<QImage> MacImageStore::image(QUrl url, std::optional<QString> token, int limit,
                                         CancellationToken cancel, bool urgent) {
    Q_ASSERT(onMainThread());
    // A server-given file:, qrc: or data: address never reaches the network stack: a file
    // address naming a FIFO would block the main thread in open().
    if (!isFetchableAddress(url))
        co_return QImage();
    const QString key = cacheKey(url, token, limit);
    for (;;) {
        if (QImage cached = cache_.object(key); !cached.isNull())
            co_return cached;

        std::shared_ptr<Download> download = pending_.value(key);
        if (!download) {
            download = std::make_shared<Download>();
            download->key = key;
            download->urgent = urgent;
            pending_.insert(key, download);
            // Runs on by itself; finish() hands its result to every waiter.
            auto running = run(download, url, token, limit, urgent);
            Q_UNUSED(running);
        } else if (urgent && !download->urgent && download->fetch && downloads_) {
            // A page's download the member now asks for: it goes ahead of the rest, if it waits still.
            download->urgent = true;
            downloads_->hurry(download->fetch);
        }

        ++download->waiting;
        DownloadWait waiting(download, cancel);
        co_await waiting;
        --download->waiting;
        if (cancel.isCancelled()) {
            // The last one to leave drops it.
            if (download->waiting == 0 && !download->done)
                abandon(download);
            cancel.throwIfCancelled();
        }

        // A download without a token that clear() stopped carries nothing of a member: views that
        // reloaded for the signed-out state just before the clear still get their image.
        if (download->cancelled && !token)
            continue;
        // A copy: QCoro 0.8 moves from an lvalue given to co_return, and the other waiters share it.
        QImage result = download->result;
        co_return result;
    }
}

QCoro::Task<void> MacImageStore::run(std::shared_ptr<Download> download, QUrl url,
                                     std::optional<QString> token, int limit, bool urgent) {
    QNetworkRequest request(upgradeProductURLToHTTPS(url));
    request.setTransferTimeout(kImageRequestTimeoutMs);
    request.setSslConfiguration(NetworkTrust::configuration());
    // The token goes to the API's own origin only; no other header of the API is sent.
    if (token && isAPIOrigin(request.url()))
        request.setRawHeader("Authorization", ("Bearer " + *token).toUtf8());

    auto fetch = std::make_shared<PictureFetch>();
    fetch->request = request;
    fetch->limit = limit;
    fetch->byteCap = byteCap_;
    fetch->urgent = urgent;
    fetch->askedMs = steadyMs();
    fetch->promise.start();
    QFuture<DecodedPicture> fetched = fetch->promise.future();
    download->fetch = fetch;
    if (downloads_)
        downloads_->start(std::move(fetch));
    else
        fetch->settle({});
    const DecodedPicture decoded = co_await fetched;
    finish(download, decoded.image);
}

void MacImageStore::finish(const std::shared_ptr<Download>& download, QImage image) {
    if (download->done)
        return;
    download->done = true;
    if (!download->cancelled)
        download->result = std::move(image);
    if (const auto it = pending_.find(download->key); it != pending_.end() && it.value() == download)
        pending_.erase(it);
    // Failures are not kept: the next request for the key downloads again.
    if (!download->result.isNull())
        cache_.insert(download->key, download->result, cost(download->result));
    const auto waiters = std::move(download->waiters);
    for (const auto& resume : waiters)
        resume();
}

void MacImageStore::abandon(const std::shared_ptr<Download>& download) {
    download->cancelled = true;
    if (download->fetch && downloads_) {
        downloads_->stop(download->fetch);
    } else if (download->fetch) {
        download->fetch->drop->drop();
        download->fetch->settle({});
    }
    finish(download, QImage());
}

void MacImageStore::clear() {
    Q_ASSERT(onMainThread());
    cache_.clear();
    const auto downloads = std::exchange(pending_, {});
    for (const auto& download : downloads)
        abandon(download);
}

} // namespace skyvane
