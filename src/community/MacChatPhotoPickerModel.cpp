/*
 * Runs the photo search after a pause and collects its pages without repeats. begin() and
 * setQuery() go through searchAfterPause() to a load that replaces the list, while loadMore() uses
 * the same load() to append. generation_ ties each load to the search it started under, and a
 * result or failure that arrives under a newer one is dropped.
 */
#include "community/MacChatPhotoPickerModel.h"

#include "community/DMEndpoints.h"
#include "net/Clock.h"
#include "net/Errors.h"

#include <QPointer>

#include <algorithm>

namespace skyvane {

MacChatPhotoPickerModel::MacChatPhotoPickerModel(QObject* parent) : QObject(parent) {}

MacChatPhotoPickerModel::~MacChatPhotoPickerModel() {
    search_.cancel();
    lifetime_.cancel();
}

void MacChatPhotoPickerModel::begin() {
    // Needed besides the new token: a loadMore() in flight runs on the lifetime token, so only the
    // generation shows that its page is stale.
    ++generation_;
    auto searching = searchAfterPause(search_.renew());
}

void MacChatPhotoPickerModel::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    begin();
}

QCoro::Task<void> MacChatPhotoPickerModel::searchAfterPause(CancellationToken token) {
    try {
        auto pausing = Clock::shared().wait(kChatPhotoSearchDebounceMs, token);
        co_await std::move(pausing);
    } catch (const CancelledError&) {
        co_return;
    }
    auto loading = load(true, token);
    co_await std::move(loading);
}

QCoro::Task<void> MacChatPhotoPickerModel::loadMore() {
    auto loading = load(false, lifetime_.token());
    co_await std::move(loading);
}

QCoro::Task<void> MacChatPhotoPickerModel::load(bool reset, CancellationToken token) {
    const quint64 generation = generation_;
    const int offset = reset ? 0 : int(photos_.size());
    QPointer<MacChatPhotoPickerModel> self(this);
    try {
        auto fetching = fetchDMGalleryPhotos(query_, offset, kDMGalleryPageSize, token);
        const DMGalleryPage page = co_await std::move(fetching);
        // self is tested first, because generation_ is read through `this`, which may be gone
        // after the wait.
        if (!self || token.isCancelled() || generation != generation_)
            co_return;
        QList<DMGalleryPhoto> merged = reset ? QList<DMGalleryPhoto>() : photos_;
        QSet<qint64> seen;
        for (const DMGalleryPhoto& photo : merged)
            seen.insert(photo.id);
        // A page can repeat photos already held: with 9, 8, 7 held the offset is 3, and a page of
        // 7, 6 leaves 9, 8, 7, 6.
        for (const DMGalleryPhoto& photo : page.photos) {
            if (!seen.contains(photo.id)) {
                seen.insert(photo.id);
                merged.append(photo);
            }
        }
        photos_ = std::move(merged);
        total_ = page.total;
        if (error_) {
            error_.reset();
            Q_EMIT errorChanged();
        }
        Q_EMIT photosChanged();
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        if (!self || token.isCancelled() || generation != generation_)
            co_return;
        const std::exception_ptr failure = std::current_exception();
        error_ = describeError(failure);
        Q_EMIT errorChanged();
    }
}

// At the limit a further id is ignored without a signal, while removing one still works. load()
// leaves selection_ alone, so a choice outlasts a new search.
void MacChatPhotoPickerModel::toggle(qint64 id) {
    if (selection_.contains(id))
        selection_.remove(id);
    else if (selection_.size() < kChatPhotoPickerLimit)
        selection_.insert(id);
    else
        return;
    Q_EMIT selectionChanged();
}

QList<qint64> MacChatPhotoPickerModel::chosenIDs() const {
    // A QSet has no fixed order, so {42, 7, 19} is sorted to 7, 19, 42.
    QList<qint64> ids(selection_.begin(), selection_.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace skyvane
