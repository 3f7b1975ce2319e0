#pragma once

#include "net/CancellationToken.h"
#include "review/ReviewRecords.h"
#include "ui/WindowPhaseWatcher.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace skyvane {

class AdminPhotoListModel;
class GalleryThumbnails;
class KeyedLoad;
class MacActionState;
class MacAdminReview;

// A review queue: the photos of one review status (pending ones of one queue), searched on the
// client, beside the workspace of the selected photo. The pending list reloads itself quietly
// every 30 seconds while its window is active.
class MacAdminPhotos : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshIntervalMs = 30'000;

    MacAdminPhotos(QString status, std::optional<QString> queue, QWidget* parent = nullptr);
    ~MacAdminPhotos() override;

    const QString& status() const { return status_; }
    const std::optional<QString>& queue() const { return queue_; }
    QString pageTitle() const;

    const QList<AdminPhotoItem>& photos() const { return photos_; }
    // The photos the search keeps, in reply order (the footer counts these).
    QList<AdminPhotoItem> visiblePhotos() const;
    // The rows the table lists: the visible photos of the page's queue (all of them outside pending).
    QList<AdminPhotoItem> listedPhotos() const;
    std::optional<qint64> selection() const { return selection_; }
    void setSelection(std::optional<qint64> photoID);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool loading() const { return loading_; }

    // One load of the list; a silent one shows no error.
    QCoro::Task<void> load(bool silent);
    // Shows a successfully loaded list: what a counted reply does (also for benchmarks).
    void applyPhotos(QList<AdminPhotoItem> photos);
    // A workspace finished its photo: the photo leaves the list and the row that moved into its
    // place is selected, when it was the selected one.
    void reviewCompleted(qint64 photoID);
    // Puts the photo's number on the clipboard as plain text.
    static void copyPhotoNumber(qint64 photoID);
    // Selects the next (or previous) listed row.
    void selectAdjacent(int step);

    MacActionState* action() const { return action_; }
    AdminPhotoListModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* refreshButton() const { return refresh_; }
    QLabel* footerLabel() const { return footer_; }
    WindowPhaseWatcher* phaseWatcher() const { return phase_; }
    GalleryThumbnails* thumbnails() const { return thumbnails_; }
    // The workspace of the selected photo, none while the placeholder shows.
    MacAdminReview* workspace() const;

Q_SIGNALS:
    void photosChanged();
    void selectionChanged();
    void loadingChanged();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> refreshCycle(CancellationToken cancel);
    void startLoad(bool silent);
    void setLoading(bool loading);
    void recompute();
    void foldForSearch();
    bool passesSearch(qsizetype index, const QString& trimmedQuery, const QString& foldedQuery) const;
    void syncTableSelection();
    void syncWorkspace();
    void syncOverlay();
    void retranslate();
    void showContextMenu(const QPoint& position);

    QString status_;
    std::optional<QString> queue_;
    QList<AdminPhotoItem> photos_;
    // Titles and names folded for the search once per load, when first searched; empty until then.
    QList<QString> foldedTitles_;
    QList<QString> foldedNames_;
    QList<QString> idTexts_;
    QList<qsizetype> visible_; // indexes into photos_
    QList<qsizetype> listed_;  // indexes into photos_: the table's rows
    std::optional<qint64> selection_;
    QString query_;
    bool loading_ = false;
    QUuid generation_;
    bool syncingSelection_ = false;
    bool cycleStarted_ = false;
    ScenePhase lastPhase_ = ScenePhase::Background;

    MacActionState* action_;
    WindowPhaseWatcher* phase_;
    KeyedLoad* cycle_;
    CancellationSource pageLife_;
    AdminPhotoListModel* model_;
    GalleryThumbnails* thumbnails_;

    QLabel* title_;
    QLineEdit* search_;
    QToolButton* refresh_;
    QTableView* table_;
    QWidget* overlaySpinner_;
    QWidget* overlayEmpty_;
    QLabel* footer_;
    QProgressBar* footerProgress_;
    QStackedWidget* right_;
    QWidget* placeholder_;
    QPointer<MacAdminReview> workspace_;
};

} // namespace skyvane
