#pragma once

// The gallery page: the community's photos as an adaptive grid of tiles or as a table, filtered by
// photo type, paged on demand, and kept fresh while its window is in front.

#include "browse/GalleryViewModel.h"
#include "ui/KeyedLoad.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractItemView;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace skyvane {

class GalleryPhotoModel;
class GalleryThumbnails;
class MacErrorView;
class WindowPhaseWatcher;

// The stored display mode: exactly "list" shows the table; anything else the grid.
inline constexpr const char* kGalleryModeKey = "sv.native.gallery.mode";

// The page's model: no checkpoint store, the shared client's fetch.
std::unique_ptr<GalleryViewModel> makeGalleryViewModel();

class MacGalleryView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPollIntervalMs = 30'000;
    // Grid layout, in points.
    static constexpr int kMinimumColumnWidth = 210;
    static constexpr int kMaximumColumnWidth = 400;
    static constexpr int kColumnSpacing = 18;
    static constexpr int kRowSpacing = 24;
    static constexpr int kGridPadding = 24;

    explicit MacGalleryView(std::unique_ptr<GalleryViewModel> model = makeGalleryViewModel(),
                            QWidget* parent = nullptr);
    ~MacGalleryView() override;

    GalleryViewModel* viewModel() const { return model_.get(); }
    GalleryPhotoModel* photoModel() const { return photos_; }
    WindowPhaseWatcher* phaseWatcher() const { return phase_; }

    // "grid" or "list" as stored; isTableMode() is true only for "list".
    static QString mode();
    static void setMode(const QString& mode);
    bool isTableMode() const;

    QListView* grid() const { return grid_; }
    QTableView* table() const { return table_; }
    QMenu* filterMenu() const { return filterMenu_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* loadMoreButton() const { return loadMore_; }
    QProgressBar* progress() const { return progress_; }
    MacErrorView* errorView() const { return error_; }
    // The grid's tile width and column count for the current width.
    int tileWidth() const { return tileWidth_; }
    int columnCount() const { return columns_; }

    // The rows selected in the table, by photo id; kept while the grid shows.
    const QSet<qint64>& selection() const { return selection_; }
    void setSelection(const QSet<qint64>& ids);
    // The table's row menu for a set of photos: "查看照片" (only for a non-empty set) and
    // "复制照片链接" (disabled for an empty one). The caller owns it.
    QMenu* makeTableMenu(const QSet<qint64>& ids, QWidget* parent = nullptr) const;
    // Double-click or Return on rows: one window, for the smallest id.
    static void openFirstPhoto(const QSet<qint64>& ids);
    // The links of the photos, sorted by id, one per line.
    static void copyLinks(const QSet<qint64>& ids);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> lifecycle(KeyedLoad::Run run);
    void buildToolbar(QWidget* bar);
    void applyMode();
    void layoutGrid();
    void syncFooter();
    void syncError();
    void syncFilterChecks();
    void photosChanged();
    void selectionEdited();
    void pushSelectionToTable();
    void loadMoreIfLastVisible();
    void startLoadMore();
    QSet<qint64> menuTargets(const QModelIndex& clicked) const;
    void showGridMenu(const QPoint& position);
    void showTableMenu(const QPoint& position);
    void retranslate();

    std::unique_ptr<GalleryViewModel> model_;
    GalleryThumbnails* thumbnails_;
    GalleryPhotoModel* photos_;
    WindowPhaseWatcher* phase_;
    KeyedLoad* load_;

    QWidget* errorHost_;
    MacErrorView* error_ = nullptr;
    QStackedWidget* content_;
    QListView* grid_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* count_;
    QProgressBar* progress_;
    QPushButton* loadMore_;
    QToolButton* filterButton_;
    QMenu* filterMenu_;
    QWidget* picker_;
    QButtonGroup* modeGroup_;
    QToolButton* gridButton_;
    QToolButton* listButton_;

    QSet<qint64> selection_;
    bool pushingSelection_ = false;
    int tileWidth_ = kMinimumColumnWidth;
    int columns_ = 1;
};

} // namespace skyvane
