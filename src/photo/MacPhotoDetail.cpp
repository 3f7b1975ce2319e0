/*
 * Runs the window of one photo: it loads the photo and its comments, shows them with an inspector
 * and related photos, and carries out likes, reports, comments and deletion. A keyed load starts
 * windowTask, which fills photo_, comments_ and liked_; syncContent then pushes that state into
 * the child views and syncToolBar into the actions. Each action is a coroutine that notes the
 * member before its request. After the wait it checks that the window still exists and the member
 * is the same before it shows a result, since either can change meanwhile.
 */
#include "photo/MacPhotoDetail.h"

#include "browse/RecentlyViewedPhotos.h"
#include "model/ActionMessageResponse.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "photo/MacPhotoComments.h"
#include "photo/MacPhotoInspector.h"
#include "photo/MacRelatedPhotos.h"
#include "photo/MacStaffDeletePhoto.h"
#include "photo/PhotoDetailRequests.h"
#include "photo/PhotoSheets.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"
#include "ui/MacFocusRing.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacPhotoCanvas.h"
#include "ui/PageParts.h"
#include "ui/SVSiriPhotoContext.h"
#include "ui/WindowHooks.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

constexpr int kDetailColumnPadding = 24;
constexpr int kDetailColumnSpacing = 28;
constexpr int kDetailMinColumnWidth = 320;
constexpr int kReportSheetWidth = 440;
constexpr int kReportEditorHeight = 120;
constexpr int kReportSheetSpacing = 18;

// The slider works in quarter steps of the zoom.
int zoomToSliderValue(double zoom) {
    // Rounds instead of truncating, so a quotient just under a whole number does not lose a step.
    // With a step of 0.25, a zoom of 1.5 gives slider value 6.
    return int(std::lround(zoom / MacPhotoDetail::kZoomStep));
}

// Keeps the canvas as wide as the column and two thirds of the visible height (at least 320).
class DetailColumnSizer : public QObject {
public:
    // The scroll area owns this object, so the filter and the three pointers need no separate
    // cleanup.
    DetailColumnSizer(QScrollArea* scroll, QWidget* column, MacPhotoCanvas* canvas)
        : QObject(scroll), scroll_(scroll), column_(column), canvas_(canvas) {
        scroll->viewport()->installEventFilter(this);
    }
    // Returning false lets the viewport handle its own resize as usual; the filter only watches.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            apply();
        return false;
    }
    void apply() {
        // A viewport of 1000 by 900 gives a canvas of 952 by 594: 48 go to the padding on both
        // sides, and 900 * 0.66 is 594. At 340 wide the remaining 292 is raised to 320, and the
        // column's minimum of 368 then makes the view scroll sideways.
        const QSize available = scroll_->viewport()->size();
        const int width = std::max(available.width() - 2 * kDetailColumnPadding, kDetailMinColumnWidth);
        const int height = std::max(int(available.height() * 0.66), kDetailMinColumnWidth);
        canvas_->setFixedSize(width, height);
        column_->setMinimumWidth(width + 2 * kDetailColumnPadding);
    }

private:
    QScrollArea* scroll_;
    QWidget* column_;
    MacPhotoCanvas* canvas_;
};

} // namespace

// Most child widgets are made without a parent and get one when a layout, splitter, stack or
// scroll area takes them. The order of the body matters: the tool bar, the pages and keyed_ must
// exist before the closing retranslate and syncContent calls, which touch nearly all of them.
MacPhotoDetail::MacPhotoDetail(qint64 photoID, QWidget* parent)
    : QWidget(parent), photoID_(photoID), alertState_(new MacActionState(this)),
      navigation_(new MacNavigationStack(this)), toolBar_(new QToolBar()), splitter_(new QSplitter()),
      content_(new QStackedWidget()), progress_(new QProgressBar()),
      // A retry is one more run of the keyed load, so a member change drops it like any other run.
      errorView_(new MacErrorView(QString(),
                                  [self = QPointer<MacPhotoDetail>(this)]() -> QCoro::Task<void> {
                                      // keyed_ is still unset when this lambda is built. That is
                                      // fine because it is read only when a retry runs, after the
                                      // constructor has assigned it.
                                      if (self)
                                          self->keyed_->reload();
                                      co_return;
                                  })),
      scroll_(new QScrollArea()), column_(new QWidget()),
      canvas_(new MacPhotoCanvas(std::nullopt, std::nullopt)), commentsView_(new MacPhotoComments()),
      inspector_(new MacPhotoInspector()), related_(new MacRelatedPhotos()) {
    setObjectName(QStringLiteral("photoDetail"));
    setMinimumSize(700, 500);
    alert_ = new ActionAlert(this, alertState_);

    // The root of the stack: the toolbar over the content and the inspector.
    auto* root = new QWidget();
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    rootLayout->addWidget(toolBar_);
    rootLayout->addWidget(splitter_, 1);
    splitter_->addWidget(content_);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({600, MacPhotoInspector::kIdealWidth});

    progress_->setObjectName(QStringLiteral("photoDetailProgress"));
    // An equal minimum and maximum of 0 makes Qt draw a busy indicator, as the load reports no
    // progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(160);
    auto* progressPage = new QWidget();
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addStretch(1);
    progressLayout->addWidget(progress_, 0, Qt::AlignHCenter);
    progressLayout->addStretch(1);
    // This page must be added first: syncContent selects it by index 0, while the other two pages
    // are selected by widget.
    content_->addWidget(progressPage);
    content_->addWidget(errorView_);

    column_->setObjectName(QStringLiteral("photoDetailColumn"));
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(kDetailColumnPadding, kDetailColumnPadding, kDetailColumnPadding,
                                     kDetailColumnPadding);
    columnLayout->setSpacing(kDetailColumnSpacing);
    columnLayout->addWidget(canvas_);
    columnLayout->addWidget(commentsView_);
    columnLayout->addWidget(related_);
    columnLayout->addStretch(1);
    scroll_->setWidget(column_);
    // The column takes the view's size and grows past it (scroll bars) with what it holds.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setFrameShape(QFrame::NoFrame);
    MacFocusRing::attach(scroll_);
    keepKeyboardFocusInView(scroll_);
    auto* sizer = new DetailColumnSizer(scroll_, column_, canvas_);
    connect(commentsView_, &MacPhotoComments::sendRequested, this, [this] {
        // QCoro starts the coroutine at once and lets it run on after the task object goes out of
        // scope. Nobody waits for the result here, so sendComment has to report its own failures.
        auto sending = sendComment();
        Q_UNUSED(sending);
    });
    content_->addWidget(scroll_);
    // Gives the canvas a size before the first resize event arrives.
    sizer->apply();

    connect(canvas_, &MacPhotoCanvas::zoomStepRequested, this, &MacPhotoDetail::stepZoom);
    buildToolBar();

    navigation_->setRoot(root, QStringLiteral("照片"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigation_);

    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        // A download started for one member does not go on for another.
        if (downloadWork_ && MacSession::shared().userID() != downloadMember_)
            cancelDownload();
        syncToolBar();
        commentsView_->setSignedIn(MacSession::shared().signedIn());
    });
    commentsView_->setSignedIn(MacSession::shared().signedIn());
    // Each run enters through windowTask with the photo's number as its key. The key never changes
    // in this window, so a new run comes from a reload or from what KeyedLoad itself watches.
    keyed_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return windowTask(std::move(run)); },
        [photoID] { return QString::number(photoID); });
    retranslate();
    syncContent();
}

MacPhotoDetail::~MacPhotoDetail() {
    // The running download is cancelled while the members are still intact. The photo context is
    // keyed by this pointer, so its entry is cleared before the address becomes invalid.
    cancelDownload();
    SVSiriPhotoContext::setPhoto(this, std::nullopt);
}

// ---- the toolbar -----------------------------------------------------------------------------

void MacPhotoDetail::buildToolBar() {
    toolBar_->setObjectName(QStringLiteral("photoToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    like_ = toolBar_->addAction(QString());
    like_->setObjectName(QStringLiteral("photoLike"));
    connect(like_, &QAction::triggered, this, [this] {
        auto liking = toggleLike();
        Q_UNUSED(liking);
    });

    // Linux has no system share picker: the link is copied or opened in the desktop's browser.
    shareButton_ = new QToolButton();
    shareButton_->setObjectName(QStringLiteral("photoShare"));
    shareButton_->setPopupMode(QToolButton::InstantPopup);
    auto* shareMenu = new QMenu(shareButton_);
    copyLink_ = shareMenu->addAction(QString(), this, [this] {
        // The link is taken from photo_ at the time of the press, so nothing is copied while a
        // reload has emptied it.
        if (photo_)
            QApplication::clipboard()->setText(photo_->shareURL().toString());
    });
    openInBrowser_ = shareMenu->addAction(QString(), this, [this] {
        if (photo_)
            QDesktopServices::openUrl(photo_->shareURL());
    });
    shareButton_->setMenu(shareMenu);
    // The action returned by addWidget is kept because a tool bar shows and hides an embedded
    // widget through its action; setVisible on the button itself would not work reliably. The
    // download bar is handled the same way.
    shareItem_ = toolBar_->addWidget(shareButton_);

    download_ = toolBar_->addAction(QString());
    download_->setObjectName(QStringLiteral("photoDownload"));
    download_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    download_->setShortcutContext(Qt::WindowShortcut);
    connect(download_, &QAction::triggered, this, [this] {
        auto downloading = download();
        Q_UNUSED(downloading);
    });
    downloadBar_ = new QProgressBar();
    downloadBar_->setObjectName(QStringLiteral("photoDownloadProgress"));
    downloadBar_->setRange(0, 1000);
    downloadBar_->setTextVisible(false);
    downloadBar_->setFixedWidth(80);
    downloadBarItem_ = toolBar_->addWidget(downloadBar_);
    cancelDownload_ = toolBar_->addAction(QString(), this, &MacPhotoDetail::cancelDownload);
    cancelDownload_->setObjectName(QStringLiteral("photoCancelDownload"));

    moreButton_ = new QToolButton();
    moreButton_->setObjectName(QStringLiteral("photoMore"));
    moreButton_->setPopupMode(QToolButton::InstantPopup);
    auto* moreMenu = new QMenu(moreButton_);
    report_ = moreMenu->addAction(QString(), this, &MacPhotoDetail::openReportSheet);
    ownerDelete_ = moreMenu->addAction(QString(), this, [this] { openOwnerDeleteConfirmation(); });
    staffDelete_ = moreMenu->addAction(QString(), this, [this] { openStaffDeleteSheet(); });
    moreButton_->setMenu(moreMenu);
    toolBar_->addWidget(moreButton_);

    zoomSlider_ = new QSlider(Qt::Horizontal);
    zoomSlider_->setObjectName(QStringLiteral("photoZoom"));
    // Both ends go through the same conversion as the current value, so slider positions and zoom
    // steps match one to one.
    zoomSlider_->setRange(zoomToSliderValue(kZoomMin), zoomToSliderValue(kZoomMax));
    zoomSlider_->setSingleStep(1);
    zoomSlider_->setPageStep(1);
    zoomSlider_->setFixedWidth(100);
    zoomSlider_->setValue(zoomToSliderValue(zoom_));
    // A drag goes to setZoom, which writes the value back to the slider with its signals blocked;
    // without that block the two would call each other.
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) { setZoom(value * kZoomStep); });
    toolBar_->addWidget(zoomSlider_);

    fit_ = toolBar_->addAction(QString(), this, &MacPhotoDetail::toggleActualPixels);
    fit_->setObjectName(QStringLiteral("photoFit"));
    fit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    fit_->setShortcutContext(Qt::WindowShortcut);

    // The new state comes from inspectorShown_, not from the action's check mark. syncToolBar sets
    // the mark afterwards, and setChecked does not emit triggered, so this does not run again.
    inspectorToggle_ = toolBar_->addAction(QString(), this, [this] { setInspectorShown(!inspectorShown_); });
    inspectorToggle_->setObjectName(QStringLiteral("photoInspectorToggle"));
    inspectorToggle_->setCheckable(true);
    inspectorToggle_->setChecked(true);
    inspectorToggle_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    inspectorToggle_->setShortcutContext(Qt::WindowShortcut);
    // A toolbar makes its actions' buttons without focus; here Tab reaches each of them.
    for (QAction* action : toolBar_->actions()) {
        if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action)))
            button->setFocusPolicy(Qt::TabFocus);
    }

    // The zoom keys as actions of the view, so that the window's View menu lists them with the
    // toolbar's fit and inspector actions.
    const auto viewAction = [this](const char* name, QList<QKeySequence> keys, auto slot) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    // Two key sequences are bound so that the key works with or without Shift on layouts where
    // plus and equals share it.
    zoomIn_ = viewAction("photoZoomIn",
                         {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
                         [this] { stepZoom(1); });
    zoomOut_ = viewAction("photoZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { stepZoom(-1); });
    // Always selects actual pixels, unlike the fit action, which switches back and forth.
    actualSize_ = viewAction("photoActualSize", {QKeySequence(Qt::CTRL | Qt::Key_0)},
                             [this] { setActualPixels(true); });
}

QList<QAction*> MacPhotoDetail::viewActions() const {
    return {zoomIn_, zoomOut_, actualSize_, fit_, inspectorToggle_};
}

// Derives the state of the actions from the members and the session in one pass. Code that changes
// busy_, photo_, downloadWork_, liked_ or the zoom mode must call it afterwards, directly or
// through setBusy or syncContent, or the buttons show old state.
void MacPhotoDetail::syncToolBar() {
    const bool signedIn = MacSession::shared().signedIn();
    like_->setEnabled(signedIn && !busy_);
    like_->setChecked(liked_);
    like_->setText(localizedText(liked_ ? QStringLiteral("已点赞") : QStringLiteral("点赞")));
    shareItem_->setVisible(photo_.has_value());
    download_->setEnabled(photo_.has_value() && !busy_);
    downloadBarItem_->setVisible(downloadWork_ != nullptr);
    cancelDownload_->setVisible(downloadWork_ != nullptr);
    report_->setEnabled(signedIn);
    const bool own = canDeleteOwnPhoto();
    // At most one delete entry is visible. A reviewer looking at their own approved photo gets the
    // owner's entry, because the staff entry requires that own is false.
    ownerDelete_->setVisible(own);
    staffDelete_->setVisible(!own && canStaffDelete());
    // The label names what a press will do, not the present mode: with actual pixels on it offers
    // to fit the window, otherwise it offers 100%.
    fit_->setText(actualPixels_ ? localizedText(QStringLiteral("适合窗口")) : QStringLiteral("100%"));
    fit_->setToolTip(fit_->text() + QStringLiteral(" (Ctrl+1)"));
    inspectorToggle_->setChecked(inspectorShown_);
    // The submit button depends on busy_ as well, so it has to follow each change made here.
    syncReportSheet();
}

void MacPhotoDetail::retranslate() {
    shareButton_->setText(localizedLabel(QStringLiteral("分享")));
    copyLink_->setText(localizedLabel(QStringLiteral("复制照片链接")));
    openInBrowser_->setText(localizedLabel(QStringLiteral("在浏览器中打开")));
    download_->setText(localizedLabel(QStringLiteral("下载")));
    download_->setToolTip(localizedText(QStringLiteral("下载")) + QStringLiteral(" (Ctrl+S)"));
    cancelDownload_->setText(localizedLabel(QStringLiteral("取消下载")));
    downloadBar_->setAccessibleName(localizedText(QStringLiteral("下载")));
    moreButton_->setText(localizedLabel(QStringLiteral("更多")));
    report_->setText(localizedLabel(QStringLiteral("举报")));
    ownerDelete_->setText(localizedLabel(QStringLiteral("删除")));
    staffDelete_->setText(localizedLabel(QStringLiteral("删除照片")));
    zoomSlider_->setAccessibleName(localizedText(QStringLiteral("缩放")));
    zoomSlider_->setToolTip(localizedText(QStringLiteral("缩放")) + QStringLiteral(" (Ctrl+= / Ctrl+-)"));
    zoomIn_->setText(localizedLabel(QStringLiteral("放大")));
    zoomOut_->setText(localizedLabel(QStringLiteral("缩小")));
    actualSize_->setText(localizedLabel(QStringLiteral("实际大小")));
    inspectorToggle_->setText(localizedLabel(QStringLiteral("照片信息")));
    inspectorToggle_->setToolTip(localizedText(QStringLiteral("照片信息")) + QStringLiteral(" (Ctrl+I)"));
    // The report sheet is made on first use, so until then there is nothing to translate.
    // reportSheet() calls this method after creating it, which is how the sheet gets its first
    // texts.
    if (reportSheet_) {
        reportSheet_->setWindowTitle(localizedText(QStringLiteral("举报")));
        reportSheet_->headline()->setText(localizedText(QStringLiteral("举报")));
        reportCancel_->setText(localizedLabel(QStringLiteral("取消")));
        reportSubmit_->setText(localizedLabel(QStringLiteral("提交")));
    }
    // The like and fit labels depend on state and are set in syncToolBar; the title and error
    // fallback are translated in syncContent.
    syncToolBar();
    syncContent();
}

void MacPhotoDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// ---- state shown -----------------------------------------------------------------------------

std::optional<QString> MacPhotoDetail::message() const {
    // With a photo on screen messages are alerts over it; without one the error page carries the
    // text.
    return photo_ ? alertState_->message() : loadError_;
}

QString MacPhotoDetail::windowTitleText() const {
    return photo_ ? photo_->title : localizedText(QStringLiteral("照片"));
}

void MacPhotoDetail::syncContent() {
    // A loaded photo wins over loading_, so the busy page shows only while there is no photo. With
    // neither, the error page appears, with a general text if the load left no reason.
    if (photo_)
        content_->setCurrentWidget(scroll_);
    else if (loading_)
        content_->setCurrentIndex(0);
    else {
        errorView_->setMessage(loadError_.value_or(localizedText(QStringLiteral("无法加载"))));
        content_->setCurrentWidget(errorView_);
    }
    // Without a photo both addresses are empty, and the views below also receive an empty photo,
    // so nothing of an earlier load stays visible.
    canvas_->setAddresses(photo_ ? photo_->previewImageURL() : std::nullopt,
                          photo_ ? photo_->fullImageURL() : std::nullopt);
    commentsView_->setComments(comments_);
    inspector_->setPhoto(photo_);
    related_->setPhoto(photo_);
    SVSiriPhotoContext::setPhoto(this, photo_ && photo_->id == photoID_ ? photo_ : std::nullopt);
    // The title is the server's text, shown as it is.
    const QString title = windowTitleText();
    setWindowTitle(title);
    // When this widget sits inside another window, that window's title has to be set as well; when
    // it is the window itself, the line above has done it.
    if (window() != this)
        window()->setWindowTitle(title);
    syncToolBar();
    Q_EMIT stateChanged();
}

void MacPhotoDetail::setBusy(bool busy) {
    busy_ = busy;
    syncToolBar();
}

// The choice follows photo_ at the moment of the call: a message that arrives during a reload goes
// to loadError_, because there is no photo to show an alert over.
void MacPhotoDetail::showMessage(QString message) {
    if (photo_)
        alertState_->setMessage(std::move(message));
    else {
        loadError_ = std::move(message);
        syncContent();
    }
}

// True only for the photo's own member, and only when the status is approved or featured. A
// missing owner or a missing status counts as no; the missing status becomes an empty string,
// which matches neither word.
bool MacPhotoDetail::canDeleteOwnPhoto() const {
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!photo_ || !member || !photo_->userID || *photo_->userID != *member)
        return false;
    const QString status = photo_->status.value_or(QString());
    return status == u"approved" || status == u"featured";
}

bool MacPhotoDetail::canStaffDelete() const {
    const auto& user = MacSession::shared().user();
    return user && canAccessModule(QStringLiteral("review"), user->role);
}

// ---- loading ---------------------------------------------------------------------------------

QCoro::Task<void> MacPhotoDetail::windowTask(KeyedLoad::Run run) {
    const QPointer<MacPhotoDetail> self(this);
    const std::optional<qint64> member = run.memberID();
    auto loading = load(run);
    co_await std::move(loading);
    if (!self || !run.isCurrent())
        co_return;
    // The preference is asked for only after a load that is still current. With it off, nothing is
    // recorded.
    auto preference = loadRecommendationPreference();
    const bool recommend = co_await std::move(preference);
    // The second wait can outlast the window or the run, so the first check does not cover it.
    // self is tested first, since the later reads need a living object.
    if (!self || !run.isCurrent() || MacSession::shared().userID() != member)
        co_return;
    if (recommend && photo_ && photo_->id == photoID_)
        recordRecentlyViewedPhoto(photoID_, member);
}

// Empties the window, fetches the photo, then its comments, and shows both together. Results stay
// in local variables until stale() has been checked after each wait, so a superseded run leaves
// the members to the newer one.
QCoro::Task<void> MacPhotoDetail::load(KeyedLoad::Run run) {
    const QPointer<MacPhotoDetail> self(this);
    const qint64 photoID = photoID_;
    // Both references point into this coroutine's frame, so they stay valid across the waits.
    const auto stale = [&self, &run] { return !self || !run.isCurrent(); };
    // The state is emptied before the first wait. isLiked belongs to the member who asked, so
    // after a member change the old like state must not stay on screen while the new reply is
    // under way.
    loading_ = true;
    loadError_.reset();
    alertState_->setMessage(std::nullopt);
    photo_.reset();
    comments_.clear();
    liked_ = false;
    syncContent();

    std::optional<PhotoDetail> loaded;
    std::optional<QString> failure;
    try {
        auto fetching = fetchPhotoDetail(photoID, run.token());
        PhotoDetailResponse reply = co_await std::move(fetching);
        // A reply marked successful still fails if it carries no photo or one with another number.
        if (!reply.success || !reply.photo || reply.photo->id != photoID)
            failure = localizedText(QStringLiteral("无法加载"));
        else
            loaded = std::move(reply.photo);
    } catch (const CancelledError&) {
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // loading_ is left as it is here: by now it may belong to a newer run, and clearing it would
    // replace that run's busy page with the error page.
    if (stale())
        co_return;

    if (loaded) {
        // The photo is stored before the comments arrive, but the final syncContent is what
        // normally brings it on screen.
        photo_ = std::move(loaded);
        liked_ = photo_->isLiked.value_or(false);
        QList<PhotoCommentItem> comments;
        try {
            auto fetchingComments = APIClient::shared().fetchComments(photoID, run.token());
            CommentsListResponse reply = co_await std::move(fetchingComments);
            comments = reply.data.value_or(QList<PhotoCommentItem>());
        } catch (...) {
            // A failed comment fetch shows nothing: the list stays empty.
        }
        // The comment fetch swallows its cancellation along with other errors, so this check is
        // what keeps an outdated run from writing an empty list.
        if (stale())
            co_return;
        comments_ = std::move(comments);
    } else {
        loadError_ = failure;
    }
    // Cleared before syncContent, which would otherwise keep the busy page after a failed load.
    loading_ = false;
    syncContent();
}

// ---- actions ---------------------------------------------------------------------------------

bool MacPhotoDetail::pressedBy(std::optional<qint64> member) const {
    // The window reloads for whoever signs in next: a reply to the earlier member's action would
    // show their result, or change their state, in the next member's window.
    return MacSession::shared().userID() == member;
}

// busy_ is shared with submitReport, so one of the two runs at a time. Every way out after
// setBusy(true) must reset it, except when the window is gone.
QCoro::Task<void> MacPhotoDetail::toggleLike() {
    if (busy_ || !MacSession::shared().signedIn())
        co_return;
    const QPointer<MacPhotoDetail> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    setBusy(true);
    std::optional<QString> failure;
    std::optional<bool> liked;
    try {
        auto liking = togglePhotoLike(photoID_);
        const PhotoLikeResponse reply = co_await std::move(liking);
        // The server's new state is used when the reply has one.
        if (reply.success)
            liked = reply.liked;
        else
            failure = reply.message.value_or(localizedText(QStringLiteral("请求失败")));
        // A success without a state means the like was flipped, so the local value is inverted:
        // liked_ false becomes true. self is tested because this follows a wait.
        if (reply.success && !reply.liked && self)
            liked = !self->liked_;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // busy_ belongs to the window, not to the member, so it is released even though the result is
    // dropped.
    if (!pressedBy(member)) {
        setBusy(false);
        co_return;
    }
    if (liked)
        liked_ = *liked;
    if (failure)
        showMessage(*failure);
    // Comes after liked_ is set, because the syncToolBar call inside is what renews the like
    // label.
    setBusy(false);
    Q_EMIT stateChanged();
}

// The null test covers a call made before the sheet was ever opened. Text is trimmed only for the
// test for emptiness; the report itself keeps its spaces and line breaks.
QCoro::Task<void> MacPhotoDetail::submitReport() {
    if (busy_ || !reportEditor_ || reportEditor_->toPlainText().trimmed().isEmpty())
        co_return;
    const QPointer<MacPhotoDetail> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const QString content = reportEditor_->toPlainText(); // as typed
    setBusy(true);
    std::optional<QString> shown;
    bool done = false;
    try {
        auto reporting = reportPhoto(photoID_, content);
        const MacActionResponse reply = co_await std::move(reporting);
        done = reply.success;
        shown = reply.message.value_or(
            localizedText(reply.success ? QStringLiteral("已提交") : QStringLiteral("请求失败")));
    } catch (...) {
        shown = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!pressedBy(member)) {
        setBusy(false);
        co_return;
    }
    // The sheet closes only on success, so after a refusal the typed text is still there to be
    // sent again. It closes before the message, which then appears over the photo window.
    if (done && reportSheet_)
        reportSheet_->accept();
    setBusy(false);
    if (shown)
        showMessage(*shown);
}

// Shows the server's answer and closes the photo's window on success. A success without a text
// shows no message. If the member has changed meanwhile, the window stays open, as it now serves
// someone else.
QCoro::Task<void> MacPhotoDetail::deletePhoto() {
    const QPointer<MacPhotoDetail> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const qint64 photoID = photoID_;
    std::optional<QString> shown;
    bool done = false;
    try {
        auto deleting = APIClient::shared().deleteOwnPhoto(photoID);
        const ActionMessageResponse reply = co_await std::move(deleting);
        done = reply.success;
        // A refusal without a text still says something went wrong.
        shown =
            reply.success
                ? reply.message
                : std::optional<QString>(reply.message.value_or(localizedText(QStringLiteral("请求失败"))));
    } catch (...) {
        shown = describeError(std::current_exception());
    }
    if (!self || !self->pressedBy(member))
        co_return;
    if (shown)
        self->showMessage(*shown);
    // Windows are identified by scene and photo number, so the local copy of the number is enough.
    if (done)
        dismissWindow(scene::kPhoto, photoID);
}

// Uses its own flag instead of busy_, so a slow post does not block liking or reporting. The
// comments view gets the same flag to disable its button, while the test here also stops direct
// calls.
QCoro::Task<void> MacPhotoDetail::sendComment() {
    if (sending_ || !MacSession::shared().signedIn() || commentsView_->text().trimmed().isEmpty())
        co_return;
    const QPointer<MacPhotoDetail> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const qint64 photoID = photoID_;
    const QString content = commentsView_->text(); // as typed
    sending_ = true;
    commentsView_->setSending(true);
    std::optional<QString> failure;
    bool posted = false;
    try {
        auto posting = APIClient::shared().addComment(photoID, content, std::nullopt);
        const ActionMessageResponse reply = co_await std::move(posting);
        posted = reply.success;
        if (!reply.success)
            failure = reply.message.value_or(localizedText(QStringLiteral("请求失败")));
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // Sent: the text does not stay in the field for anyone to send again.
    if (posted && self)
        self->commentsView_->setText(QString());
    // The list is fetched again instead of adding the new text locally, so the rows show what the
    // server holds.
    if (posted && self && self->pressedBy(member)) {
        try {
            auto fetching = APIClient::shared().fetchComments(photoID);
            const CommentsListResponse reply = co_await std::move(fetching);
            // The fetch is another wait, so window and member are checked again before comments_
            // is replaced.
            if (self && self->pressedBy(member)) {
                self->comments_ = reply.data.value_or(QList<PhotoCommentItem>());
                self->commentsView_->setComments(self->comments_);
            }
        } catch (...) {
            // The comment is already posted at this point. The message is about the refresh only,
            // and the old rows stay.
            failure = describeError(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // Runs for success, refusal and error alike, and before the member check, so a member change
    // cannot leave the button disabled by this post.
    sending_ = false;
    commentsView_->setSending(false);
    if (failure && pressedBy(member))
        showMessage(*failure);
    Q_EMIT stateChanged();
}

// ---- zoom and inspector ----------------------------------------------------------------------

void MacPhotoDetail::setZoom(double zoom) {
    // Snaps to the nearest step, then limits the range. With a step of 0.25, 1.3 becomes 5.2
    // steps, rounds to 5 and gives 1.25.
    zoom = std::clamp(std::round(zoom / kZoomStep) * kZoomStep, kZoomMin, kZoomMax);
    // Exact comparison works because stored values have been through the same rounding. Stepping
    // past either end stops here without touching the canvas.
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    // Keeps the slider's valueChanged from calling setZoom again while the value is written back.
    const QSignalBlocker quiet(zoomSlider_);
    zoomSlider_->setValue(zoomToSliderValue(zoom_));
    canvas_->setZoom(zoom_);
}

void MacPhotoDetail::stepZoom(int steps) {
    setZoom(zoom_ + steps * kZoomStep);
}

void MacPhotoDetail::toggleActualPixels() {
    setActualPixels(!actualPixels_);
}

// Switching the mode in either direction returns the zoom to 1.0, so an enlargement of 1.5 does
// not carry over. setZoom does nothing if the zoom is already 1.0, so the fit label needs the
// syncToolBar call of its own.
void MacPhotoDetail::setActualPixels(bool actualPixels) {
    actualPixels_ = actualPixels;
    canvas_->setActualPixels(actualPixels_);
    setZoom(1.0);
    syncToolBar();
}

void MacPhotoDetail::setInspectorShown(bool shown) {
    inspectorShown_ = shown;
    inspector_->setVisible(shown);
    syncToolBar();
}

// ---- sheets ----------------------------------------------------------------------------------

QDialog* MacPhotoDetail::reportSheet() {
    if (reportSheet_)
        return reportSheet_;
    reportSheet_ = new TextEntrySheet(kReportSheetWidth, kReportEditorHeight, kReportSheetSpacing, this);
    reportSheet_->setObjectName(QStringLiteral("photoReportSheet"));
    reportEditor_ = reportSheet_->editor();
    reportEditor_->setObjectName(QStringLiteral("photoReportText"));
    reportCancel_ = reportSheet_->cancelButton();
    reportSubmit_ = reportSheet_->submitButton();
    reportSubmit_->setObjectName(QStringLiteral("photoReportSubmit"));
    connect(reportSheet_, &TextEntrySheet::submitRequested, this, [this] {
        auto reporting = submitReport();
        Q_UNUSED(reporting);
    });
    connect(reportEditor_, &QPlainTextEdit::textChanged, this, &MacPhotoDetail::syncReportSheet);
    // Must follow the button assignments: retranslate tests only reportSheet_ and then uses both
    // buttons. Through syncToolBar it also disables submit for the empty editor, and through
    // syncContent it emits stateChanged.
    retranslate();
    return reportSheet_;
}

QPlainTextEdit* MacPhotoDetail::reportEditor() {
    reportSheet();
    return reportEditor_;
}

QPushButton* MacPhotoDetail::reportSubmitButton() {
    reportSheet();
    return reportSubmit_;
}

void MacPhotoDetail::syncReportSheet() {
    // Runs from syncToolBar long before the sheet exists, hence the test. The editor is assigned
    // before the submit button, so one test covers both.
    if (reportSubmit_)
        reportSubmit_->setEnabled(!busy_ && !reportEditor_->toPlainText().trimmed().isEmpty());
}

void MacPhotoDetail::openReportSheet() {
    // The action is disabled when signed out, but this method can also be called directly.
    if (!MacSession::shared().signedIn())
        return;
    reportSheet()->open();
}

// Checks the right to delete again when opened, as the session or the photo may have changed.
// Returns null when it is refused; deletePhoto starts only from the confirmation's callback.
QDialog* MacPhotoDetail::openOwnerDeleteConfirmation() {
    if (!canDeleteOwnPhoto())
        return nullptr;
    return openPhotoDeleteConfirmation(this, QStringLiteral("photoOwnerDelete"),
                                       QStringLiteral("photoOwnerDeleteConfirm"), [this] {
                                           auto deleting = deletePhoto();
                                           Q_UNUSED(deleting);
                                       });
}

QDialog* MacPhotoDetail::openStaffDeleteSheet() {
    if (!canStaffDelete())
        return nullptr;
    // The callback captures the number by value, so closing the window does not depend on this
    // object.
    const qint64 photoID = photoID_;
    auto* sheet = new MacStaffDeletePhoto(
        photoID, [photoID] { dismissWindow(scene::kPhoto, photoID); }, this);
    // A new sheet is made for each opening and frees itself when closed, unlike the report sheet,
    // so callers must not keep the returned pointer past that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace skyvane
