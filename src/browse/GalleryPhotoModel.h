#pragma once

// The gallery's photos as an item model for its grid and its table, with the thumbnails of the
// rows near the viewport.

#include "ui/MacRemoteImage.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <list>
#include <optional>

namespace skyvane {

class GalleryViewModel;

// The pictures of the photos that were drawn lately, one loader each, at most `capacity` of them:
// a view asks only for the rows it paints, so scrolling through thousands of photos keeps a few
// dozen loaders and leaves the rest to the image store's own bounded cache. Main thread only.
class GalleryThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kImageLimit = 960;
    static constexpr int kDefaultCapacity = 96;

    explicit GalleryThumbnails(QObject* parent = nullptr, int capacity = kDefaultCapacity);

    struct Picture {
        RemoteImageLoader::State state = RemoteImageLoader::State::Loading;
        // Already cut and scaled to the size asked for, so painting it is a plain copy.
        QPixmap pixmap;
    };
    // The photo's picture filling `size` (cropped, not fitted), its corners cut round when
    // `cornerRadius` is set. The first request starts its load.
    Picture picture(qint64 photoID, const std::optional<QUrl>& url, QSize size, qreal cornerRadius = 0);
    int loaderCount() const { return int(entries_.size()); }
    // The pictures that failed are asked again the next time a view asks for them: those of photos
    // `onScreen` says are not shown now, so that a row scrolled back into view asks again and a row
    // that stays does not ask on every paint; or every one (a re-sync, the page shown again).
    void retryFailedWhenAskedAgain(const std::function<bool(qint64 photoID)>& onScreen = {});

Q_SIGNALS:
    // The photo's picture finished loading (or failed).
    void changed(qint64 photoID);

private:
    struct Entry {
        RemoteImageLoader* loader = nullptr;
        QPixmap scaled;
        qreal scaledRadius = 0;
        bool retry = false; // a failed picture, asked again at the next request
        std::list<qint64>::iterator use;
    };
    int capacity_;
    std::list<qint64> uses_; // most recent first
    QHash<qint64, Entry> entries_;
};

// Four columns over the view model's photos: "照片" (the thumbnail, drawn by the views' delegates),
// "标题", "注册号", "摄影师". Rows follow the view model: a page appended is inserted, a list
// replaced by a re-sync is reset, an unchanged list only refreshes its cells. Texts are plain.
class GalleryPhotoModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PhotoColumn, TitleColumn, RegistrationColumn, PhotographerColumn, ColumnCount };
    enum Role { PhotoIDRole = Qt::UserRole + 1, ImageURLRole };

    explicit GalleryPhotoModel(GalleryViewModel* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    qint64 photoID(int row) const { return ids_.at(row); }
    const QList<qint64>& photoIDs() const { return ids_; }
    // The row of the photo, or -1.
    int rowOf(qint64 photoID) const;
    void retranslate();

private:
    void follow();

    QPointer<GalleryViewModel> source_;
    QList<qint64> ids_;
    // Each painted row's picture address, resolved once per list: views ask for it on every paint.
    mutable QHash<int, QVariant> imageURLs_;
};

} // namespace skyvane
