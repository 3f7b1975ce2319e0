#pragma once

// Step 1 of the picture path (README, "Where a picture goes"): the store that views ask for a
// server's picture. It downloads the bytes off the window's thread and hands them to the decode
// queue; the image that comes back is kept and given to every view that waits for it.

#include "net/CancellationToken.h"
#include "net/DownloadLimits.h"
#include "picture/DecodeQueue.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <list>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace skyvane {

// Decoded images under text keys, bounded by their total cost and by their count. When a bound is
// passed, the least recently used entries go first; an image that alone costs more than the whole
// bound is not kept at all.
class ImageMemoryCache {
public:
    ImageMemoryCache(qint64 totalCostLimit, int countLimit);

    // The image under the key, or a null image; a hit counts as a use.
    QImage object(const QString& key);
    void insert(const QString& key, const QImage& image, qint64 cost);
    void clear();

    bool contains(const QString& key) const { return entries_.contains(key); }
    int count() const { return int(entries_.size()); }
    qint64 totalCost() const { return totalCost_; }
    qint64 totalCostLimit() const { return totalCostLimit_; }
    int countLimit() const { return countLimit_; }

private:
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator use;
    };
    void remove(QHash<QString, Entry>::iterator entry);

    qint64 totalCostLimit_;
    int countLimit_;
    qint64 totalCost_ = 0;
    std::list<QString> uses_; // most recently used first
    QHash<QString, Entry> entries_;
};

// The one store of the pictures the server serves: downloads them with its own HTTP session (no
// cookies, no response cache, nothing on disk), decodes them no larger than the caller asks
// (decodeBoundedImage, which refuses a picture that would take far more memory than that), keeps
// them in memory, and lets concurrent requests for one image share one download and one decode.
// Lives on the main thread, which never holds a picture's bytes: its downloads run on a thread of
// their own, whose session hands each body straight to the decode queue, and the main thread gets
// only the decoded image. At most kMostDownloads download at once, in the order they were asked for,
// and the pictures asked for last in a lane of their own (kLatestPictureDownloads); a page's
// download starts only while the bodies read and waiting for their decodes hold less than
// pictureBytesRoomBytes(), the lane's also past it within an allowance of their own, for bodies of a
// thumbnail's size and a light decode (DecodeBudgets.h); a picture asked for a while after a lane's
// download started takes its place once that one has had its turn. An urgent one starts at once
// when the stated cap (serverDecodeMemoryCapBytes()) lets it, in the place of the page's download
// that has received the fewest bytes if none is free, which waits again in its place; a download
// nobody waits for any more (every waiter cancelled, or clear()) is aborted and its decode dropped.
class MacImageStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTotalCostLimit = 192LL * 1024 * 1024;
    static constexpr int kCountLimit = 160;
    static constexpr int kMostDownloads = kMostPictureDownloads;

    static MacImageStore& shared();
    // The shared store when it has been made, else null: a sign-out clears it without making one.
    static MacImageStore* existing();

    // The image at `url`, decoded to at most `limit` pixels on its longest side, or a null image
    // when it cannot be had (every failure gives no image, and nothing of a failure is kept, so the
    // next request tries again). The token is sent only to the API's own origin. A cancelled
    // `cancel` ends this caller's wait with CancelledError; the download goes on for the others, and
    // is dropped once none is left. `urgent` is for what the member asked for last (the photo
    // window, a preview): its download and decode go ahead of every page's.
    // Only http and https addresses are fetched; any other gives no image at once, without I/O.
    // An image larger than byteCap() gives no image either, nor does one whose decoding would hold
    // far more pixels than `limit` asks for (decodeBoundedImage).
    QCoro::Task<QImage> image(QUrl url, std::optional<QString> token, int limit,
                              CancellationToken cancel = {}, bool urgent = false);
    static bool isFetchableAddress(const QUrl& url);
    // Forgets every image and stops every running download, so nothing fetched with a member's
    // token outlives the session. Callers waiting with a token get no image; callers without one
    // are fetched for again, as their download carried nothing of a member. The store stays usable.
    void clear();

    // "<address>|<limit>|<token part>": the token part is "public" without a token, else the
    // SHA-256 of the token in lower-case hex; the token itself is never part of a key.
    static QString cacheKey(const QUrl& url, const std::optional<QString>& token, int limit);
    // Decoded pixels times 4 bytes.
    static qint64 cost(const QImage& image);

    // The most bytes one image may have: kMaxImageBytes, or less where a test proves the cap with
    // a small body. Applies to downloads started afterwards.
    qint64 byteCap() const { return byteCap_; }
    void setByteCap(qint64 bytes) { byteCap_ = bytes; }

    const ImageMemoryCache& memoryCache() const { return cache_; }
    int pendingCount() const { return int(pending_.size()); }
    // The session the downloads run on, on a thread of its own: for the tests.
    QNetworkAccessManager* downloadSession() const;
    // For the tests: the room for picture bytes downloaded and waiting for their decodes
    // (pictureBytesRoomBytes(), DecodeBudgets.h) and the lane's allowance past it, and the most they
    // have held since they were set.
    void setPictureBytesRoom(qint64 bytes, qint64 latestPastRoomBytes = kLatestPicturesPastRoomBytes);
    qint64 peakPictureBytes() const;

private:
    struct PictureFetch;
    struct Download;
    class DownloadWait;
    class Downloads;

    MacImageStore();
    QCoro::Task<void> run(std::shared_ptr<Download> download, QUrl url, std::optional<QString> token,
                          int limit, bool urgent);
    void finish(const std::shared_ptr<Download>& download, QImage image);
    // Stops a download nobody waits for any more: aborts it, drops its decode, gives no image.
    void abandon(const std::shared_ptr<Download>& download);

    // None once the application quits: its thread has ended and deleted it.
    Downloads* downloads_;
    qint64 byteCap_ = kMaxImageBytes;
    ImageMemoryCache cache_;
    QHash<QString, std::shared_ptr<Download>> pending_;
};

} // namespace skyvane
