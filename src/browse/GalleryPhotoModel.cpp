/*
 * Turns the gallery's photo list into table rows and keeps a bounded set of loaded, ready-to-paint
 * thumbnails. The model keeps its own list of ids, compares it with the source's list whenever
 * that changes, and tells the views whether rows were added, refreshed or replaced; cell contents
 * are read from the source on demand. The thumbnail cache is separate: a paint asks for a picture
 * by photo id, which creates or reuses a loader, and its change signal tells the view to ask
 * again.
 */
#include "browse/GalleryPhotoModel.h"

#include "ui/ColumnTitles.h"
#include "ui/PageParts.h"

#include "browse/GalleryViewModel.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace skyvane {

GalleryThumbnails::GalleryThumbnails(QObject* parent, int capacity) : QObject(parent), capacity_(capacity) {}

GalleryThumbnails::Picture GalleryThumbnails::picture(qint64 photoID, const std::optional<QUrl>& url,
                                                      QSize size, qreal cornerRadius) {
    auto it = entries_.find(photoID);
    if (it == entries_.end()) {
        if (int(entries_.size()) >= capacity_) {
            // The least recently asked photo sits at the back of uses_. It leaves both containers
            // together, and its entry is taken out of the hash before the loader is deleted.
            const qint64 oldest = uses_.back();
            uses_.pop_back();
            delete entries_.take(oldest).loader;
        }
        Entry entry;
        entry.loader = new RemoteImageLoader(url, kImageLimit, this);
        // The entry is looked up by id each time, since a hash iterator would not survive later
        // insertions. Dropping the scaled copy makes the next picture() cut a new one from the
        // loader's current pixmap.
        connect(entry.loader, &RemoteImageLoader::changed, this, [this, photoID] {
            if (auto found = entries_.find(photoID); found != entries_.end())
                found->scaled = QPixmap();
            Q_EMIT changed(photoID);
        });
        uses_.push_front(photoID);
        entry.use = uses_.begin();
        it = entries_.insert(photoID, entry);
    } else {
        // Splicing moves the node to the front without invalidating it->use, so the stored
        // iterator stays good for the next move or eviction.
        uses_.splice(uses_.begin(), uses_, it->use);
        if (it->loader->url() != url)
            it->loader->setURL(url);
        // The mark is cleared as it is read, so one marking gives one retry however often the row
        // is painted afterwards.
        if (std::exchange(it->retry, false))
            it->loader->retryIfFailed();
    }
    Picture out;
    out.state = it->loader->state();
    const QPixmap& source = it->loader->pixmap();
    // The state still goes out with a null pixmap, so the caller can tell loading from failed.
    if (out.state != RemoteImageLoader::State::Loaded || source.isNull() || size.isEmpty())
        return out;
    // One scaled copy is kept per photo, so two views asking for different sizes or radii in turn
    // would rebuild it each time.
    if (it->scaled.size() != size || it->scaledRadius != cornerRadius) {
        // Filled, cropped and rounded once per size, not on every paint.
        const QPixmap filled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The scaled picture covers the size and overhangs in one direction, and the overhang is
        // split evenly. A 600x300 source for 200x200 becomes 400x200, and the crop starts at x =
        // (400 - 200) / 2 = 100.
        const QRect crop((filled.width() - size.width()) / 2, (filled.height() - size.height()) / 2,
                         size.width(), size.height());
        if (cornerRadius > 0) {
            QPixmap rounded(size);
            // A new pixmap has undefined contents, so the corners outside the clip need an
            // explicit transparent fill.
            rounded.fill(Qt::transparent);
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), cornerRadius, cornerRadius);
            painter.setClipPath(path);
            painter.drawPixmap(QPoint(0, 0), filled, crop);
            painter.end();
            it->scaled = rounded;
        } else {
            it->scaled = filled.copy(crop);
        }
        it->scaledRadius = cornerRadius;
    }
    out.pixmap = it->scaled;
    return out;
}

// This marks entries and starts no request itself; picture() acts on the mark when the photo is
// next asked for.
void GalleryThumbnails::retryFailedWhenAskedAgain(const std::function<bool(qint64 photoID)>& onScreen) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->loader->state() == RemoteImageLoader::State::Failed && (!onScreen || !onScreen(it.key())))
            it->retry = true;
    }
}

GalleryPhotoModel::GalleryPhotoModel(GalleryViewModel* source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    // The source must exist here because its photos are read at once. Later it may be destroyed
    // first: source_ then turns null, and data() checks for that.
    for (const PhotoItem& photo : source->photos())
        ids_.append(photo.id);
    connect(source, &GalleryViewModel::photosChanged, this, &GalleryPhotoModel::follow);
}

void GalleryPhotoModel::follow() {
    // Addresses are cached by row number, so any change of the list can make them belong to
    // another photo.
    imageURLs_.clear();
    const QList<PhotoItem>& photos = source_->photos();
    const qsizetype old = ids_.size();
    // With ids 1, 2, 3, a new list 1, 2, 3, 4, 5 inserts rows 3 to 4, while 2, 3 or 1, 3, 2 resets
    // the model.
    bool samePrefix = photos.size() >= old;
    for (qsizetype i = 0; samePrefix && i < old; ++i)
        samePrefix = photos.at(i).id == ids_.at(i);
    if (samePrefix && photos.size() > old) {
        // The ids are appended between the begin and end calls because rowCount() reads ids_, and
        // views expect the old count until then.
        beginInsertRows({}, int(old), int(photos.size() - 1));
        for (qsizetype i = old; i < photos.size(); ++i)
            ids_.append(photos.at(i).id);
        endInsertRows();
        // The earlier rows kept their ids, but their texts may have changed in the same update.
        if (old > 0)
            Q_EMIT dataChanged(index(0, 0), index(int(old - 1), ColumnCount - 1));
    } else if (samePrefix) {
        // The same photos again (a re-sync that found nothing new): the cells may have new texts.
        if (old > 0)
            Q_EMIT dataChanged(index(0, 0), index(int(old - 1), ColumnCount - 1));
    } else {
        beginResetModel();
        ids_.clear();
        ids_.reserve(photos.size());
        for (const PhotoItem& photo : photos)
            ids_.append(photo.id);
        endResetModel();
    }
}

int GalleryPhotoModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ids_.size());
}

int GalleryPhotoModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

int GalleryPhotoModel::rowOf(qint64 photoID) const {
    return int(ids_.indexOf(photoID));
}

QVariant GalleryPhotoModel::data(const QModelIndex& index, int role) const {
    // The bound is taken from the source's list, the one read below, and not from ids_, which
    // follow() updates a moment later.
    if (!source_ || !index.isValid() || index.row() >= source_->photos().size())
        return {};
    const PhotoItem& photo = source_->photos().at(index.row());
    switch (role) {
    case PhotoIDRole:
        return photo.id;
    case ImageURLRole: {
        auto known = imageURLs_.constFind(index.row());
        if (known == imageURLs_.cend()) {
            const std::optional<QUrl> url = photo.imageURL();
            // A photo without an address is stored too, as an invalid QVariant, so it is not
            // resolved again at each paint.
            known = imageURLs_.insert(index.row(), url ? QVariant(*url) : QVariant());
        }
        return *known;
    }
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case PhotoColumn:
            // The thumbnail cell has no text to draw, but assistive tools still get the photo's
            // title.
            return role == Qt::AccessibleTextRole ? photo.title : QVariant();
        case TitleColumn:
            return photo.title;
        case RegistrationColumn:
            return photo.registrationNumber.value_or(QString());
        case PhotographerColumn:
            return photo.username.value_or(QString());
        default:
            return {};
        }
    case Qt::ToolTipRole: {
        // The photo and title columns share the title as their tip; an empty text gives no tip at
        // all.
        const QString text = index.column() == RegistrationColumn
                                 ? photo.registrationNumber.value_or(QString())
                             : index.column() == PhotographerColumn ? photo.username.value_or(QString())
                                                                    : photo.title;
        if (text.isEmpty())
            return {};
        return plainToolTip(text);
    }
    default:
        return {};
    }
}

QVariant GalleryPhotoModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (const auto title =
            localizedColumnTitle({"照片", "标题", "注册号", "摄影师"}, section, orientation, role))
        return *title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void GalleryPhotoModel::retranslate() {
    // Titles are looked up on each headerData() call, so telling the views to ask again is enough.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

} // namespace skyvane
