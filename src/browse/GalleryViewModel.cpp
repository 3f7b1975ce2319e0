/*
 * Loads, filters, restores and re-synchronises the gallery list through coroutines that can
 * overtake one another. Each operation that takes over the model raises the generation, and after
 * every wait a coroutine checks that the model still exists and that its generation is still
 * current before it writes. Activation restores a saved snapshot or falls back to a reload, a
 * reload empties the list and loads the first page, and a refresh collects its rows aside and
 * swaps them in at the end. The setters signal changes, and checkpoints pass the resulting state
 * to the store.
 */
#include "browse/GalleryViewModel.h"

#include "browse/GalleryBrowseStore.h"
#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace skyvane {

namespace {

// Rows under photos win over rows under data. The result refers into the reply or to the static
// empty list, so the reply must outlive it.
const QList<PhotoItem>& galleryRows(const GalleryResponse& reply) {
    static const QList<PhotoItem> none;
    if (reply.photos)
        return *reply.photos;
    if (reply.data)
        return *reply.data;
    return none;
}

// One of the two fields is set when the fetch ends. Callers look at failure first and dereference
// reply after that.
struct GalleryFetchOutcome {
    std::optional<GalleryResponse> reply;
    std::exception_ptr failure;
};

// Runs one fetch to its end. Everything it needs is its own, so it never touches the model.
QCoro::Task<GalleryFetchOutcome> runGalleryFetch(GalleryFetch fetch, QueryItems query,
                                                 CancellationToken request) {
    GalleryFetchOutcome outcome;
    // The call to fetch is inside the try as well, so an exception thrown before the first
    // suspension is reported just like one from the await.
    try {
        auto fetching = fetch(std::move(query), std::move(request));
        GalleryResponse response = co_await std::move(fetching);
        outcome.reply = std::move(response);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

QCoro::Task<GalleryResponse> defaultGalleryFetch(QueryItems query, CancellationToken request) {
    auto requesting =
        APIClient::shared().request<GalleryResponse>(QStringLiteral("api/gallery.php"), QStringLiteral("GET"),
                                                     std::move(query), {}, {}, {}, std::move(request));
    co_return co_await std::move(requesting);
}

QStringList photoTypeRawValues(const QSet<UploadPhotoType>& types) {
    QStringList out;
    out.reserve(types.size());
    for (const UploadPhotoType type : types)
        out.append(rawValue(type));
    return out;
}

QueryItems galleryQuery(qint64 limit, qint64 offset, const QString& search,
                        const QSet<UploadPhotoType>& types) {
    QueryItems query{{QStringLiteral("limit"), QString::number(limit)},
                     {QStringLiteral("offset"), QString::number(offset)}};
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty())
        query.append({QStringLiteral("search"), trimmed});
    if (!types.isEmpty()) {
        QStringList raw = photoTypeRawValues(types);
        // A set has no fixed order, so sorting makes the same filter give the same query text each
        // time.
        raw.sort();
        query.append({QStringLiteral("types"), raw.join(u',')});
    }
    return query;
}

void mergeGalleryPage(QList<PhotoItem>& photos, const QList<PhotoItem>& page, bool firstPage) {
    QSet<qint64> known;
    if (firstPage) {
        photos.clear();
    } else {
        // The set covers the list and grows with the page, so repeats within one page are dropped
        // too. A list 5, 6 and a page 6, 7, 7 give 5, 6, 7.
        known.reserve(photos.size() + page.size());
        for (const PhotoItem& photo : std::as_const(photos))
            known.insert(photo.id);
    }
    photos.reserve(photos.size() + page.size());
    for (const PhotoItem& photo : page) {
        if (known.contains(photo.id))
            continue;
        known.insert(photo.id);
        photos.append(photo);
    }
}

GalleryViewModel::GalleryViewModel(std::shared_ptr<GalleryBrowseStore> persistence, GalleryFetch fetch,
                                   QObject* parent)
    : QObject(parent), persistence_(std::move(persistence)), fetch_(std::move(fetch)) {}

// The request in flight is left to finish; its reply finds no model and changes nothing.
GalleryViewModel::~GalleryViewModel() = default;

QCoro::Task<void> GalleryViewModel::activate(std::optional<qint64> userID, CancellationToken caller) {
    // scopeReady_ tells a model that was never activated from one in the signed-out scope, since
    // userID_ is empty in both.
    if (scopeReady_ && userID_ == userID) {
        // Activating the same scope again loads only if no first page has arrived yet, for example
        // after a failed load.
        if (!restoring_ && !hasLoaded_ && !isLoading_) {
            auto reloading = reload(caller);
            co_await std::move(reloading);
        }
        co_return;
    }
    // The scope being left is written at once.
    checkpoint(true);
    startGeneration();
    const quint64 generation = generation_;
    // This and userID_ change after the checkpoint, which writes under userID_ and does nothing
    // while restoring_ is set. From here on, clearing the fields cannot overwrite a stored
    // snapshot with an empty one.
    restoring_ = true;
    synchronizing_ = false;
    synchronizationPending_ = false;
    lastSynchronizedAtMs_.reset();
    userID_ = userID;
    scopeReady_ = true;
    setPhotos({});
    setSelectedTypes({});
    setSearchText({});
    setTotalCount(0);
    offset_ = 0;
    hasMore_ = true;
    hasLoaded_ = false;
    setIsLoading(false);
    setVisiblePhotoID(std::nullopt);
    setErrorMessage(std::nullopt);

    std::optional<GalleryBrowseSnapshot> snapshot;
    if (persistence_) {
        // The model may be destroyed during the wait, so no member may be touched until self has
        // been checked.
        const QPointer<GalleryViewModel> self(this);
        auto reading = persistence_->read(userID);
        snapshot = co_await std::move(reading);
        if (!self)
            co_return;
    }
    // A later activation or reload started while the store was read owns the model now.
    if (generation_ != generation)
        co_return;
    if (snapshot) {
        setPhotos(snapshot->photos);
        QSet<UploadPhotoType> types;
        for (const QString& raw : std::as_const(snapshot->types)) {
            // Stored values that no longer map to a type are skipped, and the rest of the filter
            // is kept.
            if (const auto type = uploadPhotoTypeFromRawValue(raw))
                types.insert(*type);
        }
        setSelectedTypes(types);
        setSearchText(snapshot->search);
        setTotalCount(snapshot->total);
        offset_ = snapshot->offset;
        hasMore_ = snapshot->hasMore;
        hasLoaded_ = snapshot->hasLoaded;
        const auto visible = snapshot->visiblePhotoID;
        // The stored position is kept only if its photo is in the restored list; otherwise there
        // is no visible photo.
        const bool listed = visible && std::any_of(photos_.cbegin(), photos_.cend(),
                                                   [&](const PhotoItem& p) { return p.id == *visible; });
        setVisiblePhotoID(listed ? visible : std::nullopt);
    }
    restoring_ = false;
    // Without a usable snapshot hasLoaded_ is still false and the first page is fetched. After a
    // restore, lastSynchronizedAtMs_ is unset, so the next unforced refresh() is not throttled.
    if (!hasLoaded_) {
        auto reloading = reload(caller);
        co_await std::move(reloading);
    }
}

QCoro::Task<void> GalleryViewModel::reload(CancellationToken caller) {
    // The filter and search text survive a reload; list, paging position and synchronisation state
    // start over.
    startGeneration();
    restoring_ = false;
    // The flags are reset here because a load that was overtaken no longer touches them. If
    // isLoading_ or restoring_ stayed set, loadMore() below would return at once.
    setIsLoading(false);
    synchronizing_ = false;
    synchronizationPending_ = false;
    lastSynchronizedAtMs_.reset();
    offset_ = 0;
    hasMore_ = true;
    setPhotos({});
    setVisiblePhotoID(std::nullopt);
    hasLoaded_ = false;
    setTotalCount(0);
    // Saved while hasLoaded_ is false, so a restore from this state fetches the first page again.
    checkpoint(false);
    auto loading = loadMore(caller);
    co_await std::move(loading);
}

QCoro::Task<void> GalleryViewModel::loadMore(CancellationToken caller) {
    if (restoring_ || isLoading_ || !hasMore_)
        co_return;
    const quint64 generation = generation_;
    // The filter is copied because it may change during the wait; the reply is compared with these
    // copies.
    const QSet<UploadPhotoType> types = selectedTypes_;
    const QString search = searchText_.trimmed();
    const qint64 offset = offset_;
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    const QPointer<GalleryViewModel> self(this);
    auto fetching = runGalleryFetch(fetch_, galleryQuery(kPageSize, offset, search, types), request_.renew());
    const auto [reply, failure] = co_await std::move(fetching);
    if (!self)
        co_return;
    // Failures pass the same test as replies, so an outdated or cancelled request shows no error
    // either.
    if (generation_ == generation && !caller.isCancelled() && filterMatches(types, search)) {
        if (failure) {
            setErrorMessage(failureText(failure));
        } else if (!reply->success) {
            setErrorMessage(failureText(*reply));
        } else {
            const QList<PhotoItem>& rows = galleryRows(*reply);
            // Merged in place: the list is not copied for each page.
            const bool hadPhotos = !photos_.isEmpty();
            mergeGalleryPage(photos_, rows, offset == 0);
            // The signal is skipped only when the list was empty and stays empty. A page made up
            // of known photos still signals, which refreshes the cells.
            if (hadPhotos || !photos_.isEmpty())
                Q_EMIT photosChanged();
            // Without a total from the server, the count never drops below what was known or what
            // is listed: 0 known and 30 listed gives 30.
            setTotalCount(reply->total ? *reply->total : std::max<qint64>(totalCount_, photos_.size()));
            // The offset counts rows served, not photos added. If 2 of 30 rows at offset 30 were
            // already listed, 28 photos are added but the offset becomes 60, matching the server's
            // position.
            offset_ = offset + rows.size();
            // With a total of 65, offsets 30 and 60 leave more to load, and the third page of 5
            // rows ends the paging. Without a total, a page shorter than 30 ends it.
            hasMore_ = (!reply->total || offset_ < *reply->total) && rows.size() == kPageSize;
            hasLoaded_ = true;
            // Only the first page counts as a synchronisation, because later pages do not renew
            // the rows before them.
            if (offset == 0)
                lastSynchronizedAtMs_ = Clock::shared().monotonicMs();
            checkpoint(false);
        }
    }
    // Reached for dropped replies too; otherwise a cancelled caller would leave isLoading_ set and
    // block later pages.
    finishLoad(generation);
}

void GalleryViewModel::finishLoad(quint64 generation) {
    // A newer operation owns the flags otherwise.
    if (generation_ != generation)
        return;
    setIsLoading(false);
}

QCoro::Task<void> GalleryViewModel::refresh(bool force, CancellationToken caller) {
    if (!scopeReady_ || restoring_)
        co_return;
    if (synchronizing_) {
        // Any number of forced requests meanwhile become one follow-up; unforced ones are dropped.
        if (force)
            synchronizationPending_ = true;
        co_return;
    }
    // A negative difference cannot happen on the monotonic clock.
    if (!force && lastSynchronizedAtMs_ &&
        Clock::shared().monotonicMs() - *lastSynchronizedAtMs_ < kResyncThrottleMs)
        co_return;
    // This also outdates a page still loading. Its finishLoad() then leaves isLoading_ alone, and
    // the synchronisation owns that flag.
    startGeneration();
    const quint64 generation = generation_;
    const QSet<UploadPhotoType> types = selectedTypes_;
    const QString search = searchText_.trimmed();
    // An offset of 250 is fetched as 100, 100 and 50 rows; with nothing consumed yet, one page of
    // 30 is requested.
    const qint64 target = std::max(offset_, kPageSize);
    const std::optional<qint64> anchor = visiblePhotoID_;
    // The position is noted before the list is replaced, as it cannot be found afterwards. It
    // stays 0 if the visible photo is not listed.
    qsizetype anchorIndex = 0;
    if (anchor) {
        const auto it = std::find_if(photos_.cbegin(), photos_.cend(),
                                     [&](const PhotoItem& p) { return p.id == *anchor; });
        if (it != photos_.cend())
            anchorIndex = it - photos_.cbegin();
    }
    synchronizing_ = true;
    setIsLoading(true);

    QList<PhotoItem> collected;
    // Rows can shift on the server between two requests, so an id may come back in a later chunk;
    // the first occurrence is kept.
    QSet<qint64> seen;
    qint64 fetched = 0;
    qint64 size = std::min(target, kResyncChunk);
    const QPointer<GalleryViewModel> self(this);
    for (;;) {
        auto fetching = runGalleryFetch(fetch_, galleryQuery(size, fetched, search, types), request_.renew());
        const auto [reply, failure] = co_await std::move(fetching);
        if (!self)
            co_return;
        // If only the caller cancelled, the flags are still ours and are cleared; if a newer
        // generation took over, finishSynchronization() does nothing.
        if (generation_ != generation || caller.isCancelled()) {
            finishSynchronization(generation);
            co_return;
        }
        if (failure) {
            // The filter is not compared here: the failure is reported whatever the filter is now.
            setErrorMessage(failureText(failure));
            finishSynchronization(generation);
            co_return;
        }
        if (!filterMatches(types, search)) {
            finishSynchronization(generation);
            co_return;
        }
        if (!reply->success) {
            // What was collected is discarded; the old list stays.
            setErrorMessage(failureText(*reply));
            finishSynchronization(generation);
            co_return;
        }
        const QList<PhotoItem>& rows = galleryRows(*reply);
        for (const PhotoItem& photo : rows) {
            if (seen.contains(photo.id))
                continue;
            seen.insert(photo.id);
            collected.append(photo);
        }
        fetched += rows.size();
        // A short chunk ends the loop before the target. With a target of 250 and a total of 240,
        // the last request asks for 50 rows, gets 40, and more becomes false.
        const bool more = rows.size() == size && (!reply->total || fetched < *reply->total);
        if (fetched < target && more) {
            size = std::min(target - fetched, kResyncChunk);
            continue;
        }
        // Counted before the move below, which leaves collected without its contents.
        const qint64 count = collected.size();
        setPhotos(std::move(collected));
        offset_ = fetched;
        hasMore_ = more;
        setTotalCount(reply->total ? *reply->total : count);
        hasLoaded_ = true;
        setErrorMessage(std::nullopt);
        // The visible photo left the list: keep the reader at the same place, or the last photo.
        if (anchor && !seen.contains(*anchor)) {
            // If the reader was at index 12 and the new list has 8 photos, the index is limited to
            // 7, the last photo.
            if (photos_.isEmpty())
                setVisiblePhotoID(std::nullopt);
            else
                setVisiblePhotoID(photos_.at(std::min<qsizetype>(anchorIndex, photos_.size() - 1)).id);
        }
        lastSynchronizedAtMs_ = Clock::shared().monotonicMs();
        checkpoint(false);
        finishSynchronization(generation);
        co_return;
    }
}

// Failed and cancelled runs end here as well, so a forced request that arrived meanwhile still
// gets its follow-up.
void GalleryViewModel::finishSynchronization(quint64 generation) {
    // Activation and reload reset these fields themselves when they take over.
    if (generation_ != generation)
        return;
    synchronizing_ = false;
    setIsLoading(false);
    if (synchronizationPending_) {
        // Cleared before the follow-up is queued, so that one run answers all the requests
        // collected so far. The queued call starts after the current coroutine has unwound, and is
        // dropped if the model is destroyed first.
        synchronizationPending_ = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                auto following = refresh(true);
                Q_UNUSED(following);
            },
            Qt::QueuedConnection);
    }
}

void GalleryViewModel::toggle(UploadPhotoType type) {
    QSet<UploadPhotoType> types = selectedTypes_;
    // remove() reports whether the type was present, so a missing type is added and a present one
    // is taken out.
    if (!types.remove(type))
        types.insert(type);
    setSelectedTypes(types);
    // A page still loading for the old filter finds it changed and drops its reply.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Two quick toggles queue two reloads; the second raises the generation, so the first
            // one's reply is ignored.
            auto reloading = reload();
            Q_UNUSED(reloading);
        },
        Qt::QueuedConnection);
}

void GalleryViewModel::startGeneration() {
    // The counter moves before the cancellation, so anything the cancellation wakes already finds
    // itself outdated.
    ++generation_;
    request_.cancel();
}

bool GalleryViewModel::filterMatches(const QSet<UploadPhotoType>& types, const QString& search) const {
    // Both sides are trimmed, so a search text that differs only in outer spaces still matches its
    // reply.
    return selectedTypes_ == types && searchText_.trimmed() == search;
}

void GalleryViewModel::checkpoint(bool immediately) {
    // Nothing is saved before a scope is entered or during a restore, when the fields do not yet
    // describe that member's state.
    if (!scopeReady_ || restoring_ || !persistence_)
        return;
    GalleryBrowseSnapshot snapshot;
    snapshot.photos = photos_;
    snapshot.search = searchText_;
    snapshot.types = photoTypeRawValues(selectedTypes_);
    snapshot.types.sort();
    snapshot.total = totalCount_;
    snapshot.offset = offset_;
    snapshot.hasMore = hasMore_;
    snapshot.hasLoaded = hasLoaded_;
    snapshot.visiblePhotoID = visiblePhotoID_;
    persistence_->save(std::move(snapshot), userID_);
    // Flushing is asked for when a scope is left; other checkpoints just hand the snapshot over.
    if (immediately)
        persistence_->flush();
}

QString GalleryViewModel::failureText(const GalleryResponse& reply) {
    // An empty message from the server is shown as it is.
    return reply.message ? *reply.message : localizedText(QStringLiteral("加载失败"));
}

QString GalleryViewModel::failureText(const std::exception_ptr& failure) {
    return describeError(failure);
}

void GalleryViewModel::setPhotos(QList<PhotoItem> photos) {
    // Any change involving a non-empty list signals without comparing contents, so a re-sync with
    // the same ids still refreshes texts.
    if (photos.isEmpty() && photos_.isEmpty())
        return;
    photos_ = std::move(photos);
    Q_EMIT photosChanged();
}

void GalleryViewModel::setIsLoading(bool loading) {
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

void GalleryViewModel::setSearchText(const QString& text) {
    if (searchText_ == text)
        return;
    searchText_ = text;
    Q_EMIT searchTextChanged();
}

void GalleryViewModel::setSelectedTypes(const QSet<UploadPhotoType>& types) {
    if (selectedTypes_ == types)
        return;
    selectedTypes_ = types;
    Q_EMIT selectedTypesChanged();
}

void GalleryViewModel::setTotalCount(qint64 count) {
    if (totalCount_ == count)
        return;
    totalCount_ = count;
    Q_EMIT totalCountChanged();
}

void GalleryViewModel::setErrorMessage(const std::optional<QString>& message) {
    if (errorMessage_ == message)
        return;
    errorMessage_ = message;
    Q_EMIT errorMessageChanged();
}

void GalleryViewModel::setVisiblePhotoID(std::optional<qint64> id) {
    // An unchanged id neither signals nor saves another snapshot.
    if (visiblePhotoID_ == id)
        return;
    visiblePhotoID_ = id;
    Q_EMIT visiblePhotoIDChanged();
    // Every change outside a restore is a checkpoint.
    checkpoint(false);
}

} // namespace skyvane
