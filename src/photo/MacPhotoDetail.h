#pragma once

#include "model/Comment.h"
#include "model/PhotoDetail.h"
#include "net/CancellationToken.h"
#include "ui/KeyedLoad.h"

#include <QNetworkRequest>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAction;
class QDialog;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace skyvane {

class MacActionState;
class MacErrorView;
class MacNavigationStack;
class MacPhotoCanvas;
class MacPhotoComments;
class MacPhotoInspector;
class MacRelatedPhotos;
class MacTransferProgress;
class TextEntrySheet;
class ActionAlert;

// The content of the "photo" window for one photo: the zoomable canvas and the comments in a
// scrolling column, the inspector beside them, and the photo actions in the toolbar (like, share,
// report, deletion by the owner or by staff, zoom, fit or actual pixels, the inspector). The record
// loads again whenever the signed-in member changes.
class MacPhotoDetail : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoomMin = 0.5;
    static constexpr double kZoomMax = 3.0;
    static constexpr double kZoomStep = 0.25;

    explicit MacPhotoDetail(qint64 photoID, QWidget* parent = nullptr);
    ~MacPhotoDetail() override;

    qint64 photoID() const { return photoID_; }
    const std::optional<PhotoDetail>& photo() const { return photo_; }
    bool liked() const { return liked_; }
    bool busy() const { return busy_; }
    bool loading() const { return loading_; }
    double zoom() const { return zoom_; }
    bool actualPixels() const { return actualPixels_; }
    bool inspectorShown() const { return inspectorShown_; }
    const QList<PhotoCommentItem>& comments() const { return comments_; }
    // The alert's text ("提示") while a record is loaded; the error view's while none is.
    std::optional<QString> message() const;
    QString windowTitleText() const;

    // The owner may delete: signed in, the record's uploader, and the photo approved or featured.
    bool canDeleteOwnPhoto() const;
    // A signed-in member whose role may review, for a photo the owner's entry does not cover.
    bool canStaffDelete() const;

    // The operations behind the controls; each runs to its end even when the window closes.
    QCoro::Task<void> toggleLike();
    QCoro::Task<void> submitReport();
    QCoro::Task<void> deletePhoto();
    QCoro::Task<void> sendComment();
    void setZoom(double zoom);
    void stepZoom(int steps);
    void toggleActualPixels();
    // Actual pixels (true) or the whole photo fitted (false), either at zoom 1.
    void setActualPixels(bool actualPixels);
    void setInspectorShown(bool shown);

    // Saving the full-size file: asks where, streams it beside the destination, checks it is an
    // image and only then puts it in place. One at a time; it shares `busy` with like and report.
    QCoro::Task<void> download();
    // Stops the running download (the button, closing the window, a change of member).
    void cancelDownload();
    bool downloading() const { return downloadWork_ != nullptr; }
    double downloadProgress() const { return downloadProgress_; }
    // The transfer and the file work of one download; throws the failure to show.
    static QCoro::Task<void> downloadFile(QNetworkRequest request,
                                          std::shared_ptr<MacTransferProgress> progress, QString destination,
                                          qint64 photoID, CancellationToken cancel);
    static void removeTemporaryFile(const QString& path);

    // The pieces, for the window and for tests.
    MacNavigationStack* navigation() const { return navigation_; }
    MacPhotoCanvas* canvas() const { return canvas_; }
    MacPhotoComments* commentsSection() const { return commentsView_; }
    MacPhotoInspector* inspector() const { return inspector_; }
    MacErrorView* errorView() const { return errorView_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* likeAction() const { return like_; }
    QAction* reportAction() const { return report_; }
    QAction* ownerDeleteAction() const { return ownerDelete_; }
    QAction* staffDeleteAction() const { return staffDelete_; }
    QAction* fitAction() const { return fit_; }
    // Zoom in, zoom out, actual size, fit or actual pixels, and the inspector: what the window's
    // View menu lists, the same actions as the toolbar's and the keys'.
    QList<QAction*> viewActions() const;
    QAction* downloadAction() const { return download_; }
    QAction* cancelDownloadAction() const { return cancelDownload_; }
    QProgressBar* downloadProgressBar() const { return downloadBar_; }
    QAction* downloadProgressItem() const { return downloadBarItem_; }
    MacRelatedPhotos* relatedPhotos() const { return related_; }
    QSlider* zoomSlider() const { return zoomSlider_; }
    MacActionState* alertState() const { return alertState_; }
    // The report sheet, made on first use and kept with its text.
    QDialog* reportSheet();
    QPlainTextEdit* reportEditor();
    QPushButton* reportSubmitButton();
    void openReportSheet();
    QDialog* openOwnerDeleteConfirmation();
    QDialog* openStaffDeleteSheet();

Q_SIGNALS:
    // A load, like, report or deletion changed what the window shows.
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> windowTask(KeyedLoad::Run run);
    QCoro::Task<void> load(KeyedLoad::Run run);
    // The member who started an action is still the one signed in.
    bool pressedBy(std::optional<qint64> member) const;
    void buildToolBar();
    void syncContent();
    void syncToolBar();
    void syncReportSheet();
    void setBusy(bool busy);
    void showMessage(QString message);
    void retranslate();
    void setDownloadProgress(double fraction);

    qint64 photoID_;
    std::optional<PhotoDetail> photo_;
    QList<PhotoCommentItem> comments_;
    bool liked_ = false;
    bool busy_ = false;
    bool loading_ = false;
    bool sending_ = false;
    double zoom_ = 1.0;
    bool actualPixels_ = false;
    bool inspectorShown_ = true;
    std::optional<QString> loadError_;
    std::unique_ptr<CancellationSource> downloadWork_;
    double downloadProgress_ = 0;
    std::optional<qint64> downloadMember_;

    KeyedLoad* keyed_ = nullptr;
    MacActionState* alertState_;
    ActionAlert* alert_;
    MacNavigationStack* navigation_;
    QToolBar* toolBar_;
    QSplitter* splitter_;
    QStackedWidget* content_;
    QProgressBar* progress_;
    MacErrorView* errorView_;
    QScrollArea* scroll_;
    QWidget* column_;
    MacPhotoCanvas* canvas_;
    MacPhotoComments* commentsView_;
    MacPhotoInspector* inspector_;
    MacRelatedPhotos* related_;

    QAction* like_ = nullptr;
    QToolButton* shareButton_ = nullptr;
    QAction* shareSeparator_ = nullptr;
    QAction* shareItem_ = nullptr;
    QAction* download_ = nullptr;
    QProgressBar* downloadBar_ = nullptr;
    QAction* downloadBarItem_ = nullptr;
    QAction* cancelDownload_ = nullptr;
    QAction* copyLink_ = nullptr;
    QAction* openInBrowser_ = nullptr;
    QToolButton* moreButton_ = nullptr;
    QAction* report_ = nullptr;
    QAction* ownerDelete_ = nullptr;
    QAction* staffDelete_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QAction* fit_ = nullptr;
    QAction* inspectorToggle_ = nullptr;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* actualSize_ = nullptr;

    TextEntrySheet* reportSheet_ = nullptr;
    QPlainTextEdit* reportEditor_ = nullptr;
    QPushButton* reportSubmit_ = nullptr;
    QPushButton* reportCancel_ = nullptr;
};

} // namespace skyvane
