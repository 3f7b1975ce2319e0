/*
 * Builds the content of the upload window and ties the model, preview, form, bottom bar and
 * dialogs together. A model exists only if a member was signed in at construction; otherwise the
 * login view is shown, and most methods return early on a null model. Start-up fills the form,
 * looks for an unsubmitted record and only then lets autosaving begin, so that order must hold.
 * From then on, changes in the model pass through a revision check into a delayed recovery write,
 * while closing, teardown and a change of member write at once. Asynchronous work is started and
 * not waited for by its callers; cancellation tokens tell it when the window is gone.
 */
#include "upload/MacUploadWindow.h"

#include "model/User.h"
#include "net/Clock.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/FileDialogs.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacTextTone.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"
#include "upload/ImageFilePicker.h"
#include "upload/MacDraftStore.h"
#include "upload/MacDraftsSheet.h"
#include "upload/MacHistogramConfirmation.h"
#include "upload/MacUploadBottomBar.h"
#include "upload/MacUploadForm.h"
#include "upload/MacUploadModel.h"
#include "upload/MacUploadPreviewPane.h"

#include <QAction>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Counted from the latest change: edits at 0 ms and 600 ms give one write, at about 1600 ms.
constexpr qint64 kUploadAutosaveQuietMs = 1000;
constexpr int kUploadPreviewMinWidth = 420;
constexpr int kUploadFormMinWidth = 320;
constexpr int kUploadFormMaxWidth = 440;
constexpr int kUploadFormIdealWidth = 360;
constexpr int kUploadNoticeHorizontalPadding = 16;
constexpr int kUploadNoticeVerticalPadding = 6;

// The one line that names the photo readers whose module is missing; empty when none is.
QString uploadReaderNoticeKey(bool recognition, bool exif) {
    // The double case has to be tested first, because either of the single tests below would also
    // match it.
    if (recognition && exif)
        return QStringLiteral("注册号识别和 EXIF 读取不可用");
    if (recognition)
        return QStringLiteral("注册号识别不可用");
    if (exif)
        return QStringLiteral("EXIF 读取不可用");
    return {};
}

} // namespace

// MARK: - Close observer

MacUploadWindowLifecycle::MacUploadWindowLifecycle(std::function<void()> save, QWidget* parent)
    : QWidget(parent), save_(std::move(save)) {
    // The widget shows nothing. It exists to sit in the widget tree, where it can find the
    // enclosing top-level window.
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    observeWindow();
}

// Qt sends ParentChange only to the widget that was itself reparented. When an ancestor moves into
// another window, the Show event is what leads to the new one.
bool MacUploadWindowLifecycle::event(QEvent* event) {
    // Reparenting moves the widget into another window (or out of any): follow it.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        observeWindow();
    return QWidget::event(event);
}

void MacUploadWindowLifecycle::observeWindow() {
    QWidget* top = window();
    // window() returns the widget itself when it has no parent window. That counts as having
    // nothing to observe, so the widget doesn't filter its own events.
    if (top == this)
        top = nullptr;
    // Repeated Show events for the same window end here, before the filter is touched.
    if (observed_ == top)
        return;
    // The old window has to lose the filter first, or closing it would still trigger a save for
    // content that has moved elsewhere.
    if (observed_)
        observed_->removeEventFilter(this);
    observed_ = top;
    if (observed_)
        observed_->installEventFilter(this);
}

// A filter runs before the watched window handles the event, so the save starts while the content
// still exists. The event is passed on to the base class, so the close is not blocked here.
bool MacUploadWindowLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observed_ && event->type() == QEvent::Close && save_)
        save_();
    return QWidget::eventFilter(watched, event);
}

// MARK: - Window

MacUploadWindow::MacUploadWindow(std::optional<qint64> reuploadPhotoID, QWidget* parent)
    : QWidget(parent), initialMember_(MacSession::shared().userID()), requestedReupload_(reuploadPhotoID) {
    setObjectName(QStringLiteral("uploadWindow"));
    setMinimumSize(900, 640);
    setAcceptDrops(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The toolbar is there whether or not someone is signed in; signed out it does nothing.
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("uploadToolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    draftsAction_ = toolbar_->addAction(symbolIcon(QStringLiteral("tray")), QString());
    draftsAction_->setObjectName(QStringLiteral("draftsAction"));
    connect(draftsAction_, &QAction::triggered, this, &MacUploadWindow::showDrafts);
    root->addWidget(toolbar_);

    // initialMember_ is taken once, in the initializer list. It decides which content is built,
    // and memberChanged() later compares the session against it.
    if (initialMember_) {
        model_ = new MacUploadModel(reuploadPhotoID, this);
        buildMemberContent();
    } else {
        QWidget* login = MacViewFactory::shared().makeLoginView();
        login->setParent(this);
        root->addWidget(login, 1);
    }

    // Needed because this widget may be embedded in a shell window: the Close event then goes to
    // the shell and not to this widget.
    lifecycle_ = new MacUploadWindowLifecycle([this] { saveRecoveryNow(); }, this);

    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacUploadWindow::memberChanged);
    retranslate();

    if (model_) {
        // A QCoro task starts running at once and continues after its handle is dropped. The
        // token, cancelled in the destructor, is what stops it from using a destroyed window; the
        // other unawaited tasks here follow the same pattern.
        auto startup = runStartup(lifetime_.token());
        Q_UNUSED(startup);
    }
}

// The save comes first, while the model and the members it reads are still alive. Cancelling
// lifetime_ then makes suspended coroutines that hold its token return when they resume, without
// touching this window.
MacUploadWindow::~MacUploadWindow() {
    // The teardown saves too: a window closed by its shell without a close event still keeps the
    // member's work.
    saveRecoveryNow();
    lifetime_.cancel();
    autosave_.cancel();
}

// The model's value wins because opening a draft can change it. The requested photo is only the
// answer for a window without a model.
std::optional<qint64> MacUploadWindow::reuploadPhotoID() const {
    return model_ ? model_->reuploadPhotoID() : requestedReupload_;
}

QString MacUploadWindow::title() const {
    const std::optional<qint64> photo = reuploadPhotoID();
    if (!photo)
        return localizedText(QStringLiteral("上传照片"));
    return localizedFormat(QStringLiteral("重新上传 #%d"), *photo);
}

QString MacUploadWindow::username() const {
    const std::optional<User>& user = MacSession::shared().user();
    return user ? user->username : QStringLiteral("user");
}

// Must run after the constructor has installed the QVBoxLayout and created model_: the cast and
// the connections below rely on both. Widgets are appended under the toolbar in the order they are
// created.
void MacUploadWindow::buildMemberContent() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // Said once for the window, however many photos are imported.
    readerNotice_ = makeStyledLabel(QString(), TextStyle::Footnote, this);
    readerNotice_->setObjectName(QStringLiteral("uploadReaderNotice"));
    readerNotice_->setWordWrap(true);
    readerNotice_->setContentsMargins(kUploadNoticeHorizontalPadding, kUploadNoticeVerticalPadding,
                                      kUploadNoticeHorizontalPadding, kUploadNoticeVerticalPadding);
    applyTextTone(readerNotice_, TextTone::Secondary);
    layout->addWidget(readerNotice_);
    connect(model_, &MacUploadModel::unavailableReadersChanged, this, &MacUploadWindow::syncReaderNotice);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("uploadSplitter"));
    splitter_->setChildrenCollapsible(false);

    auto* previewScroll = new QScrollArea(splitter_);
    previewScroll->setObjectName(QStringLiteral("uploadPreviewScroll"));
    previewScroll->setWidgetResizable(true);
    previewScroll->setMinimumWidth(kUploadPreviewMinWidth);
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewPane_ = new MacUploadPreviewPane(model_, previewScroll);
    connect(previewPane_, &MacUploadPreviewPane::choosePhotoRequested, this,
            &MacUploadWindow::showFilePicker);
    previewScroll->setWidget(previewPane_);

    auto* formScroll = new QScrollArea(splitter_);
    formScroll->setObjectName(QStringLiteral("uploadFormScroll"));
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    formScroll->setMinimumWidth(kUploadFormMinWidth);
    formScroll->setMaximumWidth(kUploadFormMaxWidth);
    form_ = new MacUploadForm(model_, formScroll);
    formPane_ = form_;
    formScroll->setWidget(form_);

    splitter_->addWidget(previewScroll);
    splitter_->addWidget(formScroll);
    // Extra width goes to the preview; the form keeps its width unless the member drags the
    // handle, and then stays between 320 and 440.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // Starts from a nominal width of 1100, that is 740 for the preview and 360 for the form.
    // QSplitter scales these to the space it really has.
    splitter_->setSizes({1100 - kUploadFormIdealWidth, kUploadFormIdealWidth});
    layout->addWidget(splitter_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    bottomBar_ = new MacUploadBottomBar(model_, this);
    // Cancelling stores the work as a recovery record before the window goes; it does not discard
    // it.
    connect(bottomBar_, &MacUploadBottomBar::cancelRequested, this, [this] {
        auto leaving = closeAfterSaving(lifetime_.token());
        Q_UNUSED(leaving);
    });
    layout->addWidget(bottomBar_);

    connect(model_, &MacUploadModel::busyChanged, this, [this] {
        formPane_->setEnabled(!model_->busy());
        // A draft opened mid-upload would replace the guard the running upload has just set.
        draftsAction_->setEnabled(!model_->busy());
    });
    // One signal covers every form field, so both handlers compare with the last value they saw
    // and ignore changes that don't concern them.
    connect(model_, &MacUploadModel::formChanged, this, [this] {
        registrationMayHaveChanged();
        revisionMayHaveChanged();
    });
    connect(model_, &MacUploadModel::sourceRevisionChanged, this, &MacUploadWindow::revisionMayHaveChanged);
    connect(model_, &MacUploadModel::uncertainSubmissionChanged, this,
            &MacUploadWindow::revisionMayHaveChanged);
    // Opening a draft can change which photo is being replaced, and the window title contains that
    // number.
    connect(model_, &MacUploadModel::reuploadPhotoIDChanged, this, &MacUploadWindow::retranslate);
    connect(model_, &MacUploadModel::messageChanged, this, &MacUploadWindow::syncMessageAlert);
    histogramConfirmation_ = new MacHistogramConfirmation(model_, this);
    // The registration task runs once when the window first appears, then on every change.
    registrationMayHaveChanged();
}

// Also safe to call before the member content exists: the title falls back to the requested photo,
// and syncReaderNotice() returns while there is no label.
void MacUploadWindow::retranslate() {
    const QString text = title();
    setWindowTitle(text);
    // The content names its window; the shell's own title is replaced.
    if (window() != this)
        window()->setWindowTitle(text);
    draftsAction_->setText(localizedLabel(QStringLiteral("草稿箱")));
    syncReaderNotice();
}

void MacUploadWindow::syncReaderNotice() {
    // The label is created only together with the model, so this test also protects the model_
    // calls below.
    if (!readerNotice_)
        return;
    const QString key = uploadReaderNoticeKey(model_->recognitionUnavailable(), model_->exifUnavailable());
    readerNotice_->setText(key.isEmpty() ? QString() : localizedText(key));
    readerNotice_->setHidden(key.isEmpty());
}

void MacUploadWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// During construction this widget may not yet sit in its shell, so window() could not reach the
// shell's title. Showing it is the point at which the title can be set there.
void MacUploadWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    retranslate();
}

// MARK: - Start-up

QCoro::Task<void> MacUploadWindow::runStartup(CancellationToken alive) {
    // The member is fixed here for the whole start-up. The session may change during the waits
    // below, so it is compared with this value again before a record is offered.
    const std::optional<qint64> user = MacSession::shared().userID();
    if (!user)
        co_return;
    // Set before the first wait. Until owner_ has a value, saveRecoveryNow() writes nothing.
    owner_ = user;
    auto prefill = model_->prefillReupload();
    co_await std::move(prefill);
    if (alive.isCancelled())
        co_return;
    // Recovery records are looked up by member and re-upload photo, so a plain upload and a
    // re-upload don't offer each other's work.
    auto reading = MacDraftStore::shared().loadRecovery(*user, model_->reuploadPhotoID());
    std::optional<MacDraftRecord> found = co_await std::move(reading);
    if (alive.isCancelled())
        co_return;
    // Writing waits until now: an autosave before the record was read would replace the work on
    // offer with the bare form.
    startupDone_ = true;
    // A record read for one member must not be offered after another has signed in. In that case,
    // or when none was found, the current form becomes the state to save.
    if (found && MacSession::shared().userID() == user) {
        recovery_ = std::move(found);
        syncRecoveryPrompt();
    } else {
        revisionMayHaveChanged();
    }
    auto quota = model_->loadQuota();
    co_await std::move(quota);
    if (alive.isCancelled())
        co_return;
    // Reached only when every step has run; a signed-out or cancelled start-up returns without
    // this signal.
    Q_EMIT startupFinished();
}

// MARK: - Recovery autosave

MacRecoveryRevision MacUploadWindow::currentRevision() const {
    // A difference in any of these four parts counts as new work, so replacing the photo triggers
    // a save even if the form text is the same.
    return MacRecoveryRevision{owner_, model_->form(), model_->sourceRevision(),
                               model_->uncertainSubmission()};
}

void MacUploadWindow::revisionMayHaveChanged() {
    if (!model_ || closing_)
        return;
    const MacRecoveryRevision revision = currentRevision();
    if (savedRevision_ && *savedRevision_ == revision)
        return;
    // Records the revision that was scheduled, not one already on disk. Signals that arrive during
    // the quiet time without a real change therefore don't restart the wait.
    savedRevision_ = revision;
    // A newer revision cancels the waiting one: one write per quiet second.
    auto waiting = autosaveAfterQuiet(autosave_.renew(), lifetime_.token());
    Q_UNUSED(waiting);
}

QCoro::Task<void> MacUploadWindow::autosaveAfterQuiet(CancellationToken token, CancellationToken alive) {
    auto sleeping = Clock::shared().wait(kUploadAutosaveQuietMs, token);
    co_await std::move(sleeping);
    // The first token means a newer revision or a close has taken over, the second that the window
    // is gone. Both are tested before any member is used.
    if (token.isCancelled() || alive.isCancelled())
        co_return;
    saveRecoveryNow();
}

// Shared by the autosave, the close observer, the destructor and the member change. It uses owner_
// and not the session's user, because after a member change the session already names someone
// else.
void MacUploadWindow::saveRecoveryNow() {
    if (!model_ || !owner_ || !recoveryWritable())
        return;
    // The record is built before the first suspension, so the write survives this window.
    auto saving = model_->save(*owner_, true);
    Q_UNUSED(saving);
}

// MARK: - Registration

void MacUploadWindow::registrationMayHaveChanged() {
    const QString& registration = model_->form().registrationNumber;
    // lastRegistration_ starts without a value, which differs from an empty number. The first call
    // therefore always goes through, even with a blank form; a second call with the same text
    // stops here.
    if (lastRegistration_ && *lastRegistration_ == registration)
        return;
    lastRegistration_ = registration;
    model_->scheduleAutomaticHot();
}

QCoro::Task<void> MacUploadWindow::closeAfterSaving(CancellationToken alive) {
    // A second press on cancel while the write is still running ends here, so there is one save
    // and one dismissal.
    if (closing_)
        co_return;
    // Set before the wait: from now on revisionMayHaveChanged() schedules nothing and
    // memberChanged() leaves the window to this coroutine.
    closing_ = true;
    autosave_.cancel();
    // The window goes once the work is stored, whatever the outcome of the write.
    if (model_ && owner_ && recoveryWritable()) {
        auto saving = model_->save(*owner_, true);
        co_await std::move(saving);
    }
    // The window may have been destroyed while the write was running, and dismissing it uses its
    // members.
    if (alive.isCancelled())
        co_return;
    dismissOwnWindow();
}

// A window opened to replace photo 42 is dismissed as kReupload with 42, even if a draft for a
// plain upload has since been opened in it.
void MacUploadWindow::dismissOwnWindow() {
    // The window was opened for the kind and photo it was created with; an opened draft changes
    // the model's re-upload photo, not the window this content sits in.
    dismissWindow(requestedReupload_ ? scene::kReupload : scene::kUpload, requestedReupload_);
}

// MARK: - Member changes

void MacUploadWindow::memberChanged() {
    const std::optional<qint64> now = MacSession::shared().userID();
    // A window opened signed out is rebuilt for the member by its shell.
    if (!initialMember_ || now == initialMember_)
        return;
    if (closing_)
        return;
    // The work stays with the member who did it, then the window goes.
    saveRecoveryNow();
    // Keeps later model signals from scheduling another autosave while the window is on its way
    // out.
    closing_ = true;
    autosave_.cancel();
    dismissOwnWindow();
}

// MARK: - Import

bool MacUploadWindow::acceptDroppedURLs(const QList<QUrl>& urls) {
    // The return value says whether an import was started, not whether it succeeded. Only the
    // first URL counts: if it is not a local file the whole drop is refused, even when a later one
    // is.
    if (urls.isEmpty() || !MacSession::shared().signedIn() || !model_ || model_->busy() ||
        model_->importing())
        return false;
    const QUrl& first = urls.constFirst();
    if (!first.isLocalFile())
        return false;
    auto importing = importPath(first.toLocalFile());
    Q_UNUSED(importing);
    return true;
}

QCoro::Task<void> MacUploadWindow::importPath(QString path) {
    if (!model_)
        co_return;
    auto importing = model_->importFile(std::move(path), username());
    co_await std::move(importing);
}

void MacUploadWindow::showFilePicker() {
    // One dialog at a time: further requests are ignored while picker_ is set.
    if (picker_ || !model_)
        return;
    picker_ = new QFileDialog(this, localizedText(QStringLiteral("选择照片")));
    picker_->setObjectName(QStringLiteral("uploadFilePicker"));
    picker_->setAcceptMode(QFileDialog::AcceptOpen);
    picker_->setFileMode(QFileDialog::ExistingFile);
    picker_->setNameFilter(imageNameFilter());
    prepareFileDialog(picker_);
    picker_->setWindowModality(Qt::WindowModal);
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker_, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // The state is tested again because it may have changed while the dialog was open, for
        // example through an import or a running upload.
        if (path.isEmpty() || !model_ || model_->busy() || model_->importing())
            return;
        auto importing = importPath(path);
        Q_UNUSED(importing);
    });
    picker_->open();
}

// Applies the same member, model, busy and importing tests as acceptDroppedURLs(), so the pointer
// shows a refusal before the drop. The drop tests them again, since the state can change while the
// pointer is moving.
void MacUploadWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && MacSession::shared().signedIn() && model_ && !model_->busy() &&
        !model_->importing())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt sends move events only after the enter event was accepted, so the conditions are not repeated
// here.
void MacUploadWindow::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void MacUploadWindow::dropEvent(QDropEvent* event) {
    if (acceptDroppedURLs(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// MARK: - Drafts

void MacUploadWindow::showDrafts() {
    const std::optional<qint64> user = MacSession::shared().userID();
    if (!user || !model_)
        return;
    auto listing = listDrafts(*user, lifetime_.token());
    Q_UNUSED(listing);
}

QCoro::Task<void> MacUploadWindow::listDrafts(qint64 ownerID, CancellationToken alive) {
    QList<MacDraftRecord> drafts;
    // The exception is kept and handled after the catch block, so the cancellation test and the
    // creation of the sheet are shared by success and failure.
    std::exception_ptr failure;
    try {
        auto listing = MacDraftStore::shared().list(ownerID);
        drafts = co_await std::move(listing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        co_return;
    // Emitted before the list is moved into the sheet at the end; afterwards it would no longer
    // hold the drafts.
    if (!failure)
        Q_EMIT draftsListed(drafts);
    // A second press while the sheet is up replaces its rows.
    if (!draftsSheet_) {
        // Opens without rows and is filled, or given the failure, below. A retry goes through
        // showDrafts() again and updates this same sheet.
        auto* sheet = new MacDraftsSheet({}, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &MacDraftsSheet::draftChosen, this, [this](const MacDraftRecord& draft) {
            auto opening = openStoredDraft(model_, draft);
            Q_UNUSED(opening);
        });
        connect(sheet, &MacDraftsSheet::retryRequested, this, &MacUploadWindow::showDrafts);
        draftsSheet_ = sheet;
        sheet->open();
    }
    if (failure)
        draftsSheet_->showFailure(failure);
    else
        draftsSheet_->setDrafts(std::move(drafts));
}

// MARK: - Alerts

void MacUploadWindow::syncRecoveryPrompt() {
    // Brings the box in line with recovery_: no record closes an open box, a record opens one
    // unless it is already up. Callers change recovery_ first and then call this.
    if (!recovery_) {
        if (recoveryPrompt_) {
            QMessageBox* box = recoveryPrompt_;
            // Cleared before close(), because closing emits finished. The handler below then sees
            // that the box is no longer the current one and doesn't take this for an answer by the
            // member.
            recoveryPrompt_ = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    if (recoveryPrompt_)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("recoveryPrompt"));
    box->setIcon(QMessageBox::Question);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(localizedText(QStringLiteral("恢复未提交内容？")));
    box->setText(localizedText(QStringLiteral("恢复未提交内容？")) + u'\n' +
                 localizedText(QStringLiteral("是否使用上次未提交的照片和信息？临时内容仅保留 15 分钟。")));
    QPushButton* keep =
        box->addButton(localizedText(QStringLiteral("是，继续填写")), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("recoveryKeepButton"));
    QPushButton* discard = box->addButton(localizedText(QStringLiteral("重新填写")), QMessageBox::RejectRole);
    discard->setObjectName(QStringLiteral("recoveryDiscardButton"));
    box->setDefaultButton(keep);
    // Pressing Escape therefore counts as starting over, which deletes the stored record.
    box->setEscapeButton(discard);
    // The box closes itself before a button's own click handlers would run: act on its answer.
    connect(box, &QDialog::finished, this, [this, box, keep, discard] {
        if (recoveryPrompt_ != box)
            return;
        // Cleared before the answer is acted on, since both answers call syncRecoveryPrompt()
        // again and it must not try to close this box a second time.
        recoveryPrompt_ = nullptr;
        box->deleteLater();
        if (box->clickedButton() == keep) {
            acceptRecovery();
        } else if (box->clickedButton() == discard) {
            discardRecovery();
        } else if (recovery_) {
            // Closed another way: the offer lapses, the record stays for the next window.
            recovery_.reset();
            revisionMayHaveChanged();
        }
    });
    recoveryPrompt_ = box;
    box->open();
}

void MacUploadWindow::acceptRecovery() {
    std::optional<MacDraftRecord> record = std::move(recovery_);
    // A moved-from optional still counts as holding a value. Without the reset,
    // syncRecoveryPrompt() would take the emptied record for one still on offer.
    recovery_.reset();
    const std::optional<qint64> user = MacSession::shared().userID();
    // The session may have changed while the box was open; a record is opened only for the member
    // who owns it.
    if (record && user && *user == record->ownerID && model_) {
        // Checked again: the prompt may have stood open past the record's life.
        if (isRecoveryCurrent(record->date, Clock::shared().now())) {
            auto opening = model_->openDraft(std::move(*record), username());
            Q_UNUSED(opening);
        }
    }
    syncRecoveryPrompt();
    revisionMayHaveChanged();
}

void MacUploadWindow::discardRecovery() {
    // Withdrawn from memory whether or not the stored copy can be deleted, so the prompt doesn't
    // come back in this window.
    recovery_.reset();
    if (owner_ && model_) {
        // Uses the same kind of key as the lookup at start-up: the owner and the model's re-upload
        // photo.
        auto deleting = MacDraftStore::shared().deleteRecovery(*owner_, model_->reuploadPhotoID());
        Q_UNUSED(deleting);
    }
    syncRecoveryPrompt();
    revisionMayHaveChanged();
}

void MacUploadWindow::syncMessageAlert() {
    if (!model_)
        return;
    const std::optional<QString>& message = model_->message();
    if (!message) {
        if (messageAlert_) {
            QMessageBox* box = messageAlert_;
            // As with the recovery prompt, clearing the pointer first keeps the finished handler
            // from treating this close as the member's own.
            messageAlert_ = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    // A new message while the alert is open replaces its text, so alerts don't stack up.
    if (messageAlert_) {
        messageAlert_->setText(*message);
        return;
    }
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("uploadMessageAlert"));
    box->setWindowModality(Qt::WindowModal);
    // Messages are shown literally; Qt would otherwise detect markup in the text and render it.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(localizedText(QStringLiteral("提示")));
    box->setText(*message);
    QPushButton* ok = box->addButton(QString(), QMessageBox::AcceptRole);
    setFixedText(ok, QStringLiteral("确定"));
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    connect(box, &QDialog::finished, this, [this, box] {
        if (messageAlert_ != box)
            return;
        // Cleared before the model's message is reset below. If that reset emits messageChanged,
        // syncMessageAlert() finds neither a message nor a box and stops.
        messageAlert_ = nullptr;
        box->deleteLater();
        if (model_)
            model_->setMessage(std::nullopt);
    });
    messageAlert_ = box;
    box->open();
}

} // namespace skyvane
