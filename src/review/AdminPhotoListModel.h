#pragma once

#include "review/ReviewRecords.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStyledItemDelegate>
#include <QUrl>

#include <optional>

namespace skyvane {

class GalleryThumbnails;

// The rows a review queue lists: "照片" (the thumbnail, drawn by AdminPhotoDelegate) and "标题"
// (the title, then the flag badges). Nothing sorts. The rows are positions in the queue's own list
// of photos, replaced whole whenever the queue recomputes them, so a search keystroke copies no
// record.
class AdminPhotoListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PhotoColumn = 0, TitleColumn = 1, ColumnCount = 2 };
    static constexpr int kPhotoIDRole = Qt::UserRole + 1;

    explicit AdminPhotoListModel(QObject* parent = nullptr);

    // `photos` must outlive the rows, and must not change until the next setRows.
    void setRows(const QList<AdminPhotoItem>* photos, QList<qsizetype> rows);
    const AdminPhotoItem& photoAt(int row) const { return photos_->at(rows_.at(row)); }
    // The row of the photo, or -1.
    int rowOf(qint64 photoID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const QList<AdminPhotoItem>* photos_ = nullptr;
    QList<qsizetype> rows_;
};

// The queue's thumbnail address: a non-blank thumbnail address made absolute, else the record's
// image address (medium, thumbnail, file), else none.
std::optional<QUrl> adminThumbnailAddress(const AdminPhotoItem& photo);

// The badges a row shows, in order: long wait, high-quality candidate, pinned.
struct AdminPhotoBadge {
    const char* text; // UTF-8, shown through localizedText
    const char* symbol;
    bool green;
};
QList<AdminPhotoBadge> adminPhotoBadges(const AdminPhotoItem& photo);

// Paints both cells of a queue row without a widget per row. Thumbnails come from a shared
// GalleryThumbnails, asked only for the rows being painted, so scrolling loads what is on screen.
class AdminPhotoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 54;
    static constexpr int kThumbHeight = 42;
    static constexpr qreal kThumbRadius = 4;
    static constexpr int kPhotoColumnWidth = 62;

    AdminPhotoDelegate(GalleryThumbnails* thumbnails, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintThumbnail(QPainter* painter, const QStyleOptionViewItem& option,
                        const AdminPhotoItem& photo) const;
    void paintTitle(QPainter* painter, const QStyleOptionViewItem& option, const AdminPhotoItem& photo) const;

    GalleryThumbnails* thumbnails_;
};

} // namespace skyvane
