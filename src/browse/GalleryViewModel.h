#pragma once

// The state of the community gallery: the photos loaded so far, paged 30 at a time, filtered by
// photo type, and re-synchronised with the server without losing the reader's place.

#include "model/PhotoItem.h"
#include "model/UploadFormData.h"
#include "net/APIClient.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace skyvane {

class GalleryBrowseStore;

// One request of the gallery: query items in, one reply out. The token is the request's own: a
// newer load cancels it.
using GalleryFetch = std::function<QCoro::Task<GalleryResponse>(QueryItems query, CancellationToken request)>;

// GET "api/gallery.php" with the query through the shared client.
QCoro::Task<GalleryResponse> defaultGalleryFetch(QueryItems query, CancellationToken request = {});

// The raw values of the types, in the set's own order; callers sort.
QStringList photoTypeRawValues(const QSet<UploadPhotoType>& types);

// "limit", "offset", then "search" (trimmed, only when not empty) and "types" (sorted raw values
// joined with ",", only when a filter is set).
QueryItems galleryQuery(qint64 limit, qint64 offset, const QString& search,
                        const QSet<UploadPhotoType>& types);

// Appends the rows of one page that are not yet listed (or, for the first page, replaces the list),
// each id once. The known ids are the list's own; pages are small, lists may be long.
void mergeGalleryPage(QList<PhotoItem>& photos, const QList<PhotoItem>& page, bool firstPage);

// Lives on the main thread. Every load carries a generation; a reply whose generation is no longer
// current, or whose filter no longer matches, changes nothing. Operations take the caller's
// token: cancelling it drops the caller's reply but leaves the request running for whoever starts
// next.
class GalleryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<skyvane::PhotoItem> photos READ photos NOTIFY photosChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(QSet<skyvane::UploadPhotoType> selectedTypes READ selectedTypes NOTIFY selectedTypesChanged)
    Q_PROPERTY(qint64 totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<qint64> visiblePhotoID READ visiblePhotoID NOTIFY visiblePhotoIDChanged)

public:
    static constexpr qint64 kPageSize = 30;
    static constexpr qint64 kResyncChunk = 100;
    static constexpr qint64 kResyncThrottleMs = 10'000;

    // With a store, activation restores the member's last checkpoint and every change of the loaded
    // state is checkpointed.
    GalleryViewModel(std::shared_ptr<GalleryBrowseStore> persistence, GalleryFetch fetch,
                     QObject* parent = nullptr);
    ~GalleryViewModel() override;

    const QList<PhotoItem>& photos() const { return photos_; }
    bool isLoading() const { return isLoading_; }
    const QString& searchText() const { return searchText_; }
    const QSet<UploadPhotoType>& selectedTypes() const { return selectedTypes_; }
    qint64 totalCount() const { return totalCount_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<qint64>& visiblePhotoID() const { return visiblePhotoID_; }

    bool hasLoaded() const { return hasLoaded_; }
    bool hasMore() const { return hasMore_; }
    qint64 offset() const { return offset_; }
    std::optional<qint64> userID() const { return userID_; }
    bool isSynchronizing() const { return synchronizing_; }

    // Enters the member's scope (none: signed out) and makes sure a first page exists.
    QCoro::Task<void> activate(std::optional<qint64> userID, CancellationToken caller = {});
    // The next page of 30; nothing while restoring, loading or at the end.
    QCoro::Task<void> loadMore(CancellationToken caller = {});
    // Adds or removes the type from the filter and restarts paging (on the event loop).
    void toggle(UploadPhotoType type);
    // Reloads the range consumed so far from offset 0, in requests of at most 100 rows, and replaces
    // the list in one step. Unforced calls within 10 s of the last success do nothing.
    QCoro::Task<void> refresh(bool force, CancellationToken caller = {});

Q_SIGNALS:
    void photosChanged();
    void isLoadingChanged();
    void searchTextChanged();
    void selectedTypesChanged();
    void totalCountChanged();
    void errorMessageChanged();
    void visiblePhotoIDChanged();

private:
    QCoro::Task<void> reload(CancellationToken caller = {});
    void checkpoint(bool immediately);
    void finishLoad(quint64 generation);
    void finishSynchronization(quint64 generation);
    void startGeneration();
    bool filterMatches(const QSet<UploadPhotoType>& types, const QString& search) const;

    void setPhotos(QList<PhotoItem> photos);
    void setIsLoading(bool loading);
    void setSearchText(const QString& text);
    void setSelectedTypes(const QSet<UploadPhotoType>& types);
    void setTotalCount(qint64 count);
    void setErrorMessage(const std::optional<QString>& message);
    void setVisiblePhotoID(std::optional<qint64> id);

    static QString failureText(const GalleryResponse& reply);
    static QString failureText(const std::exception_ptr& failure);

    // Published
    QList<PhotoItem> photos_;
    bool isLoading_ = false;
    QString searchText_;
    QSet<UploadPhotoType> selectedTypes_;
    qint64 totalCount_ = 0;
    std::optional<QString> errorMessage_;
    std::optional<qint64> visiblePhotoID_;

    // Bookkeeping
    bool hasLoaded_ = false;
    std::shared_ptr<GalleryBrowseStore> persistence_;
    std::optional<qint64> userID_;
    bool scopeReady_ = false;
    bool restoring_ = false;
    qint64 offset_ = 0;
    bool hasMore_ = true;
    quint64 generation_ = 0;
    CancellationSource request_;
    bool synchronizing_ = false;
    bool synchronizationPending_ = false;
    // On the monotonic clock, so a wall clock set back never stops unforced re-syncs.
    std::optional<qint64> lastSynchronizedAtMs_;
    GalleryFetch fetch_;
};

} // namespace skyvane
