#pragma once

#include "model/MyPhotos.h"
#include "net/CancellationToken.h"
#include "photo/MacOwnPhotoActions.h"
#include "ui/KeyedLoad.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QComboBox;
class QListView;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace skyvane {

class GalleryThumbnails;
class MacErrorView;
class MyPhotoListModel;

// The member's own uploads with their review state, filtered by status: the list beside the
// detail of the selected photo (its picture, rejection reason, place in the review queue and the
// owner's actions). The status picker "状态" and "刷新" are the page's toolbar actions.
class MacMyPhotosView : public QWidget {
    Q_OBJECT
public:
    // "all", "pending", "approved", "rejected", "appeal": the filters, in picker order.
    static const QStringList& filterValues();
    // The status when it is one of the filters (exactly), else "all".
    static QString normalizedStatus(const QString& status);

    explicit MacMyPhotosView(QString initialStatus, QWidget* parent = nullptr);
    ~MacMyPhotosView() override;

    // The status the page was created with, as given.
    const QString& initialStatus() const { return initialStatus_; }
    const QString& status() const { return status_; }
    void setStatus(const QString& status);

    const QList<MyPhotoItem>& photos() const { return photos_; }
    const std::optional<MyPhotoItem>& selected() const { return selected_; }
    const std::optional<QString>& error() const { return error_; }
    bool loading() const { return loading_; }
    void selectPhoto(qint64 photoID);

    // The load behind "刷新", the error's "重试" and the owner's actions: starts over from an empty
    // list; a newer load makes its reply count for nothing.
    QCoro::Task<void> reload();

    QComboBox* statusPicker() const { return picker_; }
    QAction* refreshAction() const { return refresh_; }
    QListView* list() const { return list_; }
    MacErrorView* errorView() const { return errorView_; }
    QProgressBar* loadingIndicator() const { return loadingIndicator_; }
    QSplitter* splitter() const { return splitter_; }
    // The detail pane's parts for the selected photo (null when not shown).
    QWidget* placeholder() const { return placeholder_; }
    QLabel* reasonLabel() const { return reason_; }
    QLabel* queueLabel() const { return queue_; }
    QProgressBar* queueBar() const { return queueBar_; }
    QPushButton* viewPhotoButton() const { return viewPhoto_; }
    MacOwnPhotoActions* ownerActions() const { return ownerActions_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> runLoad(CancellationToken cancel);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void syncList();
    void rebuildDetail();
    void retranslate();

    QString initialStatus_;
    QString status_;
    QList<MyPhotoItem> photos_;
    std::optional<MyPhotoItem> selected_;
    std::optional<QString> error_;
    bool loading_ = false;
    quint64 generation_ = 0;
    KeyedLoad* load_;

    QWidget* pickerHost_;
    QLabel* pickerTitle_;
    QComboBox* picker_;
    QAction* refresh_;
    QSplitter* splitter_;
    QVBoxLayout* listColumn_;
    QPointer<MacErrorView> errorView_;
    GalleryThumbnails* thumbnails_;
    MyPhotoListModel* model_;
    QListView* list_;
    QProgressBar* loadingIndicator_;
    QScrollArea* detailScroll_;
    QPointer<QWidget> placeholder_;
    QPointer<QLabel> reason_;
    QPointer<QLabel> queue_;
    QPointer<QProgressBar> queueBar_;
    QPointer<QPushButton> viewPhoto_;
    QPointer<MacOwnPhotoActions> ownerActions_;
};

} // namespace skyvane
