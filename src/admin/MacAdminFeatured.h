#pragma once

#include "model/PhotoItem.h"
#include "net/CancellationToken.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTableView>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace skyvane {

class KeyedLoad;
class MacActionState;

// The candidate rows after a page arrives: `held` then `received`, each photo id only at its first
// place.
QList<PhotoItem> mergeFeaturedCandidates(const QList<PhotoItem>& held, const QList<PhotoItem>& received);
// A candidate's picture: the thumbnail, else the medium image, never the full file.
std::optional<QUrl> featuredCandidateThumbnailURL(const PhotoItem& photo);
// The id a featured entry is removed by, and the photo it opens.
qint64 featuredRemovalID(const FeaturedItem& entry);
qint64 featuredPhotoID(const FeaturedItem& entry);

// The candidates loaded so far, in the order they came; rows are only ever added or all replaced.
class FeaturedCandidateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PhotoColumn, TitleColumn, RegistrationColumn, PhotographerColumn, ColumnCount };
    static constexpr int kPhotoIDRole = Qt::UserRole + 1;
    static constexpr int kThumbnailURLRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;
    const QList<PhotoItem>& photos() const { return photos_; }
    void replacePhotos(QList<PhotoItem> photos);
    void appendPhotos(const QList<PhotoItem>& photos);
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PhotoItem> photos_;
};

// The candidate table: several rows may be selected, nothing sorts, and each row's picture loads
// once the row is painted. The selection it reports covers the listed rows only; the page keeps
// the ids of rows no longer listed.
class MacFeaturedCandidateTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int kThumbnailWidth = 90;
    static constexpr int kThumbnailHeight = 64;
    static constexpr int kPhotoColumnWidth = 100;

    explicit MacFeaturedCandidateTable(FeaturedCandidateModel* model, QWidget* parent = nullptr);

    FeaturedCandidateModel* candidates() const { return model_; }
    // The ids of the listed rows that are selected.
    QSet<qint64> selectedListedIDs() const;
    // Selects exactly the listed rows whose id is in `ids`, without reporting it back.
    void showSelection(const QSet<qint64>& ids);
    // The ids the context menu acts on at a point of the viewport: the whole selection when the
    // point is on a selected row, else that row alone; none off the rows.
    QList<qint64> menuIDs(const QPoint& viewportPos) const;
    // Opens the photo window for the smallest of the ids; nothing for none.
    static void openSmallest(const QList<qint64>& ids);

Q_SIGNALS:
    // The user changed which listed rows are selected.
    void selectionEdited();

private:
    void showMenu(const QPoint& pos);

    FeaturedCandidateModel* model_;
    bool showing_ = false;
};

// The staff console's featured photos: a searched, paged table of candidates on the left, from
// which staff with "featured.manage" publish a selection, appended or replacing the set, and the
// featured list on the right, whose entries they remove one at a time.
class MacAdminFeatured : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSearchPauseMs = 250;
    static constexpr qint64 kPageSize = 30;
    static constexpr int kImageLimit = 960;

    explicit MacAdminFeatured(QWidget* parent = nullptr);
    ~MacAdminFeatured() override;

    const QList<FeaturedItem>& published() const { return published_; }
    const QList<PhotoItem>& photos() const { return model_->photos(); }
    const QSet<qint64>& selected() const { return selected_; }
    void setSelected(QSet<qint64> ids);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    qint64 total() const { return total_; }
    const std::optional<QString>& operation() const { return operation_; }
    const std::optional<FeaturedItem>& deleting() const { return deleting_; }
    MacActionState* action() const { return action_; }
    // "featured.manage" for the signed-in member's role; no for nobody.
    bool canManage() const;

    // Replaces the featured list with the server's. Never throws; failures go to the alert.
    QCoro::Task<void> loadPublished(CancellationToken cancel = {});
    // One page of candidates: from the start when `reset`, else after the rows held. Never throws.
    QCoro::Task<void> loadCandidates(bool reset, CancellationToken cancel = {});
    // "加载更多": the next page, in a task of its own that typing does not cancel.
    void loadMore();

    // "追加发布" ("append") and "替换全部" ("replace"): asks first.
    void requestPublish(const QString& mode);
    void confirmPublish();
    QCoro::Task<void> publishSelection(QList<qint64> ids, QString mode);
    // A row's "移除": asks first.
    void requestRemoval(const FeaturedItem& entry);
    void confirmRemoval();
    QCoro::Task<void> removeFeaturedItem(FeaturedItem entry);

    QLineEdit* searchField() const { return search_; }
    QPushButton* appendButton() const { return append_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* loadMoreButton() const { return loadMore_; }
    QLabel* selectionLabel() const { return selectionCount_; }
    MacFeaturedCandidateTable* table() const { return table_; }
    QWidget* featuredList() const { return featuredList_; }
    QSplitter* splitter() const { return splitter_; }
    // The open confirmation, if any.
    QMessageBox* confirmation() const { return confirmation_; }

Q_SIGNALS:
    void candidatesChanged();
    void publishedChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> pausedSearch(CancellationToken cancel);
    void takeTableSelection();
    void rebuildFeaturedList();
    void syncChrome();
    void retranslate();

    MacActionState* action_;
    FeaturedCandidateModel* model_;
    QList<FeaturedItem> published_;
    QSet<qint64> selected_;
    QString query_;
    // Moves with every new search text: a page asked for under an older one is not merged.
    quint64 queryGeneration_ = 0;
    qint64 total_ = 0;
    std::optional<QString> operation_;
    std::optional<FeaturedItem> deleting_;
    QPointer<QMessageBox> confirmation_;

    QLabel* title_;
    QLineEdit* search_;
    QPushButton* append_;
    QPushButton* replace_;
    QSplitter* splitter_;
    MacFeaturedCandidateTable* table_;
    QLabel* selectionCount_;
    QPushButton* loadMore_;
    QLabel* featuredHeading_;
    QScrollArea* featuredScroll_;
    QWidget* featuredList_;
    QVBoxLayout* featuredLayout_;
    KeyedLoad* searchLoad_;
    KeyedLoad* publishedLoad_;
};

} // namespace skyvane
