#pragma once

// The upload window's content: the frame around one upload model. It owns the model, lays out the
// preview, the form and the bottom bar, runs the start-up work, keeps the member's recovery record
// current while they edit, saves it once more on close, takes images from the file dialog and by
// drag and drop, and hosts the window's alerts.

#include "model/UploadFormData.h"
#include "net/CancellationToken.h"
#include "upload/MacDraftStore.h"
#include "upload/MacDraftsSheet.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QToolBar;

namespace skyvane {

class MacHistogramConfirmation;
class MacUploadBottomBar;
class MacUploadForm;
class MacUploadModel;
class MacUploadPreviewPane;

// Everything the recovery record holds: a change of any of it rewrites the record.
struct MacRecoveryRevision {
    std::optional<qint64> owner;
    UploadFormData form;
    QUuid image;
    bool pending = false;

    friend bool operator==(const MacRecoveryRevision&, const MacRecoveryRevision&) = default;
};

// Calls the latest `save` when the top-level window it lies in is about to close. Follows the
// widget into whatever window it is moved to.
class MacUploadWindowLifecycle : public QWidget {
    Q_OBJECT
public:
    explicit MacUploadWindowLifecycle(std::function<void()> save, QWidget* parent = nullptr);
    void setSave(std::function<void()> save) { save_ = std::move(save); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observeWindow();

    std::function<void()> save_;
    QPointer<QWidget> observed_;
};

class MacUploadWindow : public QWidget {
    Q_OBJECT
public:
    explicit MacUploadWindow(std::optional<qint64> reuploadPhotoID, QWidget* parent = nullptr);
    ~MacUploadWindow() override;

    // None while signed out (the sign-in view fills the window then).
    MacUploadModel* model() const { return model_; }
    std::optional<qint64> reuploadPhotoID() const;
    QString title() const;
    std::optional<qint64> owner() const { return owner_; }

    // The drop rules: at least one URL, a member signed in, no upload or import running. The first
    // local file is imported.
    bool acceptDroppedURLs(const QList<QUrl>& urls);
    void showFilePicker();
    void showDrafts();

    // The alerts, while shown.
    QMessageBox* recoveryPrompt() const { return recoveryPrompt_; }
    QMessageBox* messageAlert() const { return messageAlert_; }
    QFileDialog* filePicker() const { return picker_; }
    QAction* draftsAction() const { return draftsAction_; }
    // The line that says which photo readers are unavailable; hidden while none is.
    QLabel* readerNotice() const { return readerNotice_; }
    MacUploadForm* form() const { return form_; }
    MacUploadPreviewPane* previewPane() const { return previewPane_; }
    MacHistogramConfirmation* histogramConfirmation() const { return histogramConfirmation_; }
    MacUploadBottomBar* bottomBar() const { return bottomBar_; }
    MacDraftsSheet* draftsSheet() const { return draftsSheet_; }
    const std::optional<MacDraftRecord>& recovery() const { return recovery_; }
    // True once the start-up task has read the recovery record and no prompt is open: only then
    // may the record be rewritten.
    bool recoveryWritable() const { return startupDone_ && !recovery_; }

Q_SIGNALS:
    // The start-up task finished (prefill, recovery lookup and quota); for tests.
    void startupFinished();
    // The drafts button read the member's drafts; the drafts sheet opens from here.
    void draftsListed(const QList<MacDraftRecord>& drafts);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMemberContent();
    void retranslate();
    void syncReaderNotice();
    QCoro::Task<void> runStartup(CancellationToken alive);
    QCoro::Task<void> importPath(QString path);
    QCoro::Task<void> listDrafts(qint64 ownerID, CancellationToken alive);
    QCoro::Task<void> closeAfterSaving(CancellationToken alive);
    void dismissOwnWindow();
    QCoro::Task<void> autosaveAfterQuiet(CancellationToken token, CancellationToken alive);
    MacRecoveryRevision currentRevision() const;
    void revisionMayHaveChanged();
    void registrationMayHaveChanged();
    void saveRecoveryNow();
    void memberChanged();
    void syncRecoveryPrompt();
    void syncMessageAlert();
    void acceptRecovery();
    void discardRecovery();
    QString username() const;

    std::optional<qint64> initialMember_;
    std::optional<qint64> requestedReupload_;
    MacUploadModel* model_ = nullptr;
    std::optional<qint64> owner_;
    std::optional<MacDraftRecord> recovery_;
    bool startupDone_ = false;
    bool closing_ = false;
    std::optional<MacRecoveryRevision> savedRevision_;
    std::optional<QString> lastRegistration_;
    CancellationSource autosave_;
    CancellationSource lifetime_;

    QToolBar* toolbar_ = nullptr;
    QAction* draftsAction_ = nullptr;
    QLabel* readerNotice_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* formPane_ = nullptr;
    MacUploadForm* form_ = nullptr;
    MacUploadPreviewPane* previewPane_ = nullptr;
    MacHistogramConfirmation* histogramConfirmation_ = nullptr;
    MacUploadBottomBar* bottomBar_ = nullptr;
    QPointer<MacDraftsSheet> draftsSheet_;
    MacUploadWindowLifecycle* lifecycle_ = nullptr;
    QPointer<QMessageBox> recoveryPrompt_;
    QPointer<QMessageBox> messageAlert_;
    QPointer<QFileDialog> picker_;
};

} // namespace skyvane
