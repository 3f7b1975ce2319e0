/*
 * Runs the review of one photo, from fetching its detail to reporting an accepted decision. The
 * first show starts a coroutine that loads the detail, takes the server lock for a pending photo
 * and then stays in a renewal loop until it is cancelled or a renewal fails; a second coroutine,
 * started once the detail is there, turns the preview into a histogram. Both are restarted by key,
 * so showing the widget again changes nothing while a retry makes a new key. The results land in
 * detail_, ready_, preparing_ and loadFailure_, from which syncView() derives what the widgets
 * show. Decisions pass canDecide(), which needs ready_ and so a granted lock, before the flow
 * posts them and completed_ tells the queue.
 */
#include "review/MacAdminReview.h"

#include "net/APIClient.h"
#include "net/APIRequest.h"
#include "net/Clock.h"
#include "net/CodePointOrder.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "picture/MacImageStore.h"
#include "review/AdminAPI.h"
#include "review/MacAdminDecisionPanel.h"
#include "review/MacReviewAidBar.h"
#include "review/MacReviewSuspendSheet.h"
#include "review/PhotoReviewFlow.h"
#include "ui/MacActionState.h"
#include "ui/MacErrorView.h"
#include "ui/MacHistogramChart.h"
#include "ui/MacPhotoCanvas.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "upload/BackgroundJob.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

constexpr int kReviewHeaderInset = 14;
constexpr int kReviewLeftMinimum = 280;
constexpr int kDecisionColumnMinimum = 280;
constexpr int kDecisionColumnIdeal = 320;
constexpr int kDecisionColumnMaximum = 420;
constexpr int kHistogramStripHeight = 75;
constexpr int kHistogramStripInset = 12;
// The preview is decoded this large for the histogram; the canvas keeps its own decode.
constexpr int kHistogramPreviewLimit = 6000;

// Gives a review lock back from a task of its own: neither the workspace's cancellation nor its
// destruction reaches it, and it never touches the workspace, so the request goes out even after
// the workspace is gone. Its outcome does not matter: a lock not held is released harmlessly, and
// one that stays is freed by the server when it is no longer renewed.
QCoro::Task<void> releaseReviewLockApart(qint64 photoID) {
    // An exception that got out of here would be rethrown at the co_await in load() and skip its
    // last setState().
    try {
        auto releasing = AdminAPI::releaseReviewLock(photoID);
        co_await std::move(releasing);
    } catch (...) {
    }
}

} // namespace

// Builds the widgets and connections only; nothing is requested until the first showEvent().
// Widgets made without a parent get one when they are added to a layout, the stack or the
// splitter.
MacAdminReview::MacAdminReview(AdminPhotoItem photo, std::function<void()> completed, QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)), completed_(std::move(completed)),
      action_(new MacActionState(this)), reviewFlow_(new PhotoReviewFlow(this)),
      retryRevision_(QUuid::createUuid()), title_(new QLabel()), progress_(new QProgressBar()),
      retryButton_(new QPushButton()), suspendButton_(new QPushButton()), photoArea_(new QStackedWidget()),
      canvas_(new MacPhotoCanvas(std::nullopt, std::nullopt)),
      errorView_(new MacErrorView(QString(),
                                  [this]() -> QCoro::Task<void> {
                                      // The error view wants a task, but retry() only starts the
                                      // reload, so this one finishes at once and says nothing
                                      // about how the load ends.
                                      retry();
                                      co_return;
                                  })),
      spinner_(makeLoadingIndicator(QStringLiteral("reviewPhotoLoading"))), decisionColumn_(new QWidget()) {
    setObjectName(QStringLiteral("adminReview"));
    new ActionAlert(this, action_);

    title_->setObjectName(QStringLiteral("reviewTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    applyTextStyle(title_, TextStyle::Headline, QFont::DemiBold);
    // Room for two lines, read from the label's font and therefore set after the text style: a
    // line spacing of 20 gives 20 * 2 + 2 = 42. syncView() puts the whole title in the tooltip for
    // titles that need more.
    title_->setMaximumHeight(title_->fontMetrics().lineSpacing() * 2 + 2);
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    progress_->setObjectName(QStringLiteral("reviewProgress"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(16, 16);

    retryButton_->setObjectName(QStringLiteral("reviewRetry"));
    connect(retryButton_, &QPushButton::clicked, this, &MacAdminReview::retry);

    suspendButton_->setObjectName(QStringLiteral("reviewSuspend"));
    suspendButton_->setIcon(symbolIcon(QStringLiteral("pause.circle")));
    connect(suspendButton_, &QPushButton::clicked, this, &MacAdminReview::openSuspendSheet);

    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("reviewHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(kReviewHeaderInset, kReviewHeaderInset, kReviewHeaderInset,
                                     kReviewHeaderInset);
    headerLayout->addWidget(title_, 1);
    headerLayout->addWidget(progress_);
    headerLayout->addWidget(retryButton_);
    headerLayout->addWidget(suspendButton_);

    photoArea_->setObjectName(QStringLiteral("reviewPhotoArea"));
    photoArea_->setAutoFillBackground(true);
    photoArea_->setBackgroundRole(QPalette::Dark);
    photoArea_->addWidget(canvas_);
    photoArea_->addWidget(errorView_);
    photoArea_->addWidget(spinner_);
    // Steps asked for on the canvas go through stepZoom(), so they get the same rounding and
    // limits as the shortcuts.
    connect(canvas_, &MacPhotoCanvas::zoomStepRequested, this, &MacAdminReview::stepZoom);

    auto* left = new QWidget();
    left->setObjectName(QStringLiteral("reviewPhotoColumn"));
    left->setMinimumWidth(kReviewLeftMinimum);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(header);
    leftLayout->addWidget(makeDivider(left));
    leftLayout->addWidget(photoArea_, 1);
    leftLayout->addWidget(makeDivider(left));
    aidBar_ = new MacReviewAidBar();
    connect(aidBar_, &MacReviewAidBar::gridToggled, this, &MacAdminReview::setGrid);
    connect(aidBar_, &MacReviewAidBar::spotToggled, this, &MacAdminReview::setSpot);
    connect(aidBar_, &MacReviewAidBar::pixelsPressed, this, &MacAdminReview::toggleActualPixels);
    leftLayout->addWidget(aidBar_);
    histogramStrip_ = new QWidget();
    histogramStrip_->setObjectName(QStringLiteral("reviewHistogramStrip"));
    auto* stripLayout = new QVBoxLayout(histogramStrip_);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(makeDivider(histogramStrip_));
    auto* chartBox = new QWidget();
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(kHistogramStripInset, kHistogramStripInset, kHistogramStripInset,
                                    kHistogramStripInset);
    histogramChart_ = new MacHistogramChart();
    histogramChart_->setObjectName(QStringLiteral("reviewHistogram"));
    histogramChart_->setFixedHeight(kHistogramStripHeight);
    chartLayout->addWidget(histogramChart_);
    stripLayout->addWidget(chartBox);
    // Hidden until syncHistogram() has values to draw.
    histogramStrip_->setVisible(false);
    leftLayout->addWidget(histogramStrip_);

    decisionColumn_->setObjectName(QStringLiteral("reviewDecisionColumn"));
    decisionColumn_->setMinimumWidth(kDecisionColumnMinimum);
    decisionColumn_->setMaximumWidth(kDecisionColumnMaximum);
    decisionColumn_->setAutoFillBackground(true);
    decisionColumn_->setBackgroundRole(QPalette::Window);
    auto* columnLayout = new QVBoxLayout(decisionColumn_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    decisionPanel_ = new MacAdminDecisionPanel(this);
    columnLayout->addWidget(decisionPanel_);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("reviewSplit"));
    // Dragging the handle stops at the minimum widths instead of folding a side away.
    split->setChildrenCollapsible(false);
    split->addWidget(left);
    split->addWidget(decisionColumn_);
    // When the window grows, the extra width goes to the photo and the decision column keeps its
    // own.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    // Starts at 840 to 320; the splitter scales these to the width it really has.
    split->setSizes({kReviewLeftMinimum * 3, kDecisionColumnIdeal});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // The workspace's own zoom, as in the photo window: Ctrl+1 presses "100%" / "适合窗口",
    // Ctrl+= / Ctrl+- step, Ctrl+0 resets. The decision and the aids have Alt keys that work from
    // anywhere in the workspace, the custom reason included, each only while its control may be
    // pressed.
    const auto shortcut = [this](QKeySequence keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        // The keys fire only while the focus is in the workspace or one of its children, which
        // leaves them free for other parts of the window.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_1),
             [this] { MacAdminDecisionPanel::pressIfAvailable(aidBar_->pixelsButton()); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_G),
             [this] { MacAdminDecisionPanel::pressIfAvailable(aidBar_->gridButton()); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_D),
             [this] { MacAdminDecisionPanel::pressIfAvailable(aidBar_->spotButton()); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_A),
             [this] { MacAdminDecisionPanel::pressIfAvailable(decisionPanel_->approveButton()); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_R),
             [this] { MacAdminDecisionPanel::pressIfAvailable(decisionPanel_->rejectButton()); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_I),
             [this] { MacAdminDecisionPanel::pressIfAvailable(decisionPanel_->aiButton()); });
    // On many keyboard layouts plus is the shifted equals key, so both sequences step in.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { stepZoom(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { stepZoom(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { stepZoom(-1); });
    // Resets the factor alone; unlike toggleActualPixels() it leaves actualPixels_ as it is.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { setZoom(1.0); });

    // canDecide() depends on the signed-in user's role and the suspend button also on the flow
    // being idle, so both changes must run syncView() again.
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacAdminReview::syncView);
    connect(reviewFlow_, &PhotoReviewFlow::busyChanged, this, &MacAdminReview::syncView);
    // Comes last because it ends in syncView(), which selects a page of photoArea_ and touches the
    // header widgets; they have to be in place by then.
    retranslate();
}

MacAdminReview::~MacAdminReview() {
    // Cancels the load; its lock goes back from the task of its own.
    loading_.cancel();
    // loadPreview() tests its QPointer and this token after both of its waits, so a decode or
    // count that is still running ends without updating the chart.
    previewing_.cancel();
}

// For photo 42 this is "42|" and the revision as an upper-case UUID without braces. The photo
// stays the same for the life of the workspace, so a new key comes from retry() alone.
QString MacAdminReview::loadKey() const {
    return QString::number(photo_.id) + u'|' + retryRevision_.toString(QUuid::WithoutBraces).toUpper();
}

// Runs again whenever the workspace is shown, for example after its window was hidden; the keys
// kept by the two start methods make the repeats do nothing.
void MacAdminReview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startLoad();
    startPreviewLoad();
}

// Before the first show there is no loadedKey_, so only the revision changes and the load waits
// for showEvent(). Afterwards the new revision makes the key differ and startLoad() goes ahead.
void MacAdminReview::retry() {
    retryRevision_ = QUuid::createUuid();
    if (loadedKey_)
        startLoad();
}

void MacAdminReview::startLoad() {
    const QString key = loadKey();
    if (loadedKey_ == key)
        return;
    // Recorded before the call because the coroutine runs at once up to its first wait and emits
    // stateChanged() on the way; a listener that leads back here must find the key already taken.
    loadedKey_ = key;
    // Dropping the task does not stop the coroutine. The token from renew() is what later tells
    // this run that it has been replaced or that the workspace is going.
    auto loading = load(loading_.renew());
    Q_UNUSED(loading);
}

// For a pending photo this stays alive as long as the lock is wanted: detail, first acquire, then
// renewals until cancelled or refused, and the release at the end. For another status it ends
// after the detail with ready_ still false, so such a photo can be looked at but not decided.
QCoro::Task<void> MacAdminReview::load(CancellationToken cancel) {
    // After every wait the workspace may be gone: `self` says so, and then only the release, which
    // needs nothing of it, still runs.
    QPointer<MacAdminReview> self(this);
    // Copied into the coroutine's frame, since the release at the end may run when photo_ no
    // longer exists.
    const qint64 photoID = photo_.id;
    const bool pending = photo_.status == u"pending";
    // detail_ is kept, so during a reload the photo stays on screen; the spinner shows only when
    // no detail has been loaded yet.
    loadFailure_.reset();
    setState(false, true);
    // Set once an acquire went out and was not refused: a grant may be on its way even when this
    // run is cancelled before the reply, so the lock is given back whenever this is set.
    bool mayHoldLock = false;
    if (!cancel.isCancelled()) {
        try {
            auto fetching = getRecord<PhotoDetailResponse>(
                &APIClient::shared(), QStringLiteral("api/get_photo_detail.php"),
                {{QStringLiteral("id"), QString::number(photoID)}}, cancel);
            PhotoDetailResponse reply = co_await std::move(fetching);
            // A reply counts only with a photo whose id is the one asked for; asking for 42 and
            // getting 43 is a failure too. The server's message, or the general text if there is
            // none, goes through the catch below to fail().
            if (!reply.success || !reply.photo || reply.photo->id != photoID)
                throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
            detail_ = std::move(reply.photo);
            ++detailRevision_;
            // Shown before the lock is asked for, so the reviewer sees the photo while the acquire
            // is still under way.
            syncView();
            startPreviewLoad();
            Q_EMIT stateChanged();
            if (pending) {
                mayHoldLock = true;
                auto acquiring = AdminAPI::acquireReviewLock(photoID, cancel);
                const ActionMessageResponse granted = co_await std::move(acquiring);
                if (!granted.success) {
                    mayHoldLock = false;
                    throw APIError::server(
                        granted.message.value_or(localizedText(QStringLiteral("操作失败"))));
                }
                // The flow is prepared before ready_ turns true, because from then on canDecide()
                // can let a decision through.
                reviewFlow_->prepare();
                setState(true, false);
                // Renewing is the same request as acquiring. The wait starts after the previous
                // reply, so if a reply takes 1 second the renewals go out about 21 seconds apart.
                while (!cancel.isCancelled()) {
                    auto sleeping = Clock::shared().wait(kKeepAliveMs, cancel);
                    co_await std::move(sleeping);
                    auto renewing = AdminAPI::acquireReviewLock(photoID, cancel);
                    const ActionMessageResponse renewed = co_await std::move(renewing);
                    // Unlike a refused first acquire, a refused renewal leaves mayHoldLock set:
                    // the run ends through fail() and the release is still sent.
                    if (!renewed.success)
                        throw APIError::server(
                            renewed.message.value_or(localizedText(QStringLiteral("操作失败"))));
                }
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // An error that arrives after cancellation belongs to a run that was replaced or
            // closed, so it is not shown to the reviewer.
            if (self && !cancel.isCancelled())
                self->fail(describeError(error));
        }
    }
    if (mayHoldLock) {
        if (self)
            self->setState(false, true);
        // After a failure, waiting here keeps preparing_ set, so syncView() offers the retry
        // button only when the release has ended.
        auto releasing = releaseReviewLockApart(photoID);
        co_await std::move(releasing);
    }
    if (self)
        self->setState(false, false);
}

// The description goes two ways. Without a detail, syncView() puts it on the error page; with one,
// as when a renewal fails, the canvas stays and only the message in action_ tells the reviewer.
// preparing_ is left to load(), which clears it at its end.
void MacAdminReview::fail(const QString& description) {
    ready_ = false;
    loadFailure_ = description;
    action_->setMessage(description);
    syncView();
    Q_EMIT stateChanged();
}

// The widgets are brought up to date before the signal, so a listener that reads them finds the
// new state.
void MacAdminReview::setState(bool ready, bool preparing) {
    ready_ = ready;
    preparing_ = preparing;
    syncView();
    Q_EMIT stateChanged();
}

// Needs a ready workspace, a signed-in user and the "review" module for the user's role. The
// member's own upload also needs "own_review": with "review" alone, a photo marked as own gives
// false. A photo without that mark counts as somebody else's.
bool MacAdminReview::canDecide() const {
    if (!ready_)
        return false;
    const std::optional<User>& user = MacSession::shared().user();
    if (!user || !canAccessModule(QStringLiteral("review"), user->role))
        return false;
    return !photo_.isOwnUpload.value_or(false) || canAccessModule(QStringLiteral("own_review"), user->role);
}

QCoro::Task<void> MacAdminReview::submitDecision() {
    if (!canDecide())
        co_return;
    QPointer<MacAdminReview> self(this);
    // No value back means the decision was not accepted; the workspace then stays as it is and the
    // queue hears nothing.
    auto submitting = reviewFlow_->submit(photo_.id);
    const std::optional<QString> accepted = co_await std::move(submitting);
    if (!self || !accepted)
        co_return;
    // ready_ is withdrawn first, so canDecide() refuses a second decision on the same photo. The
    // callback comes last because the queue may take this workspace away in response.
    self->setState(false, self->preparing_);
    if (self->completed_)
        self->completed_();
}

// Stops without sending when the member may not decide or the flow refuses the choice. An approval
// goes straight on to submitDecision(), which checks canDecide() once more.
QCoro::Task<void> MacAdminReview::decide(QString action, std::optional<AiTestSuggestion> suggestion) {
    if (!canDecide() || !reviewFlow_->choose(action))
        co_return;
    if (suggestion) {
        // A suggestion without reasons gives an empty set, which clears what was ticked. A
        // suggested "reject" of that kind therefore stops at the check below, with the choice made
        // and nothing posted. Duplicate reasons collapse in the set.
        const QList<QString> reasons = suggestion->reasons.value_or(QList<QString>());
        reviewFlow_->setReasons(QSet<QString>(reasons.begin(), reasons.end()));
    }
    // A rejection needs a reason: the choice stays for the reviewer to add one.
    if (action != u"approve" && reviewFlow_->selectedReasons().isEmpty())
        co_return;
    auto submitting = submitDecision();
    co_await std::move(submitting);
}

// Uses the detail held at the moment of the call, so a reload that finished while the confirmation
// was open counts. decide() applies its own checks again, as the right to decide may have changed
// since the box was opened.
void MacAdminReview::applyAISuggestion() {
    if (!detail_ || !detail_->ai || !detail_->ai->action)
        return;
    auto deciding = decide(*detail_->ai->action, *detail_->ai);
    Q_UNUSED(deciding);
}

// Only a suggested "reject" gets the rejection question; another action, no suggestion or no
// detail gets the general one.
QString MacAdminReview::aiConfirmTitle(const std::optional<PhotoDetail>& detail) {
    const bool reject = detail && detail->ai && detail->ai->action == u"reject";
    return localizedText(reject ? QStringLiteral("是否拒绝此照片？") : QStringLiteral("执行AI决策？"));
}

QString MacAdminReview::aiConfirmMessage(const std::optional<PhotoDetail>& detail) {
    const QString reasons = detail && detail->ai ? joinedAIReasons(*detail->ai) : QString();
    return localizedText(QStringLiteral("原因：")) + reasons;
}

QString MacAdminReview::joinedAIReasons(const AiTestSuggestion& suggestion) {
    // The reasons are server text; only the separator follows the interface language.
    return suggestion.reasons ? suggestion.reasons->join(localizedText(QStringLiteral("，"))) : QString();
}

void MacAdminReview::openAIConfirm() {
    // One box at a time: closing deletes it, and the QPointer then becomes null and allows the
    // next.
    if (aiConfirm_)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("reviewAIConfirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    // The reasons are server text, so markup in them has to appear as plain characters.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(aiConfirmTitle(detail_));
    box->setText(aiConfirmTitle(detail_));
    setPlainInformativeText(box, aiConfirmMessage(detail_));
    QPushButton* confirm = box->addButton(localizedLabel(QStringLiteral("确定")), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("reviewAIConfirmButton"));
    QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    // Only the confirm button is connected; Cancel and Escape just close the box. Return confirms,
    // since that button is the default.
    connect(confirm, &QPushButton::clicked, this, &MacAdminReview::applyAISuggestion);
    aiConfirm_ = box;
    // Returns at once instead of running a nested event loop, so the answer comes through the
    // connection above.
    box->open();
}

void MacAdminReview::setShowMetadata(bool show) {
    if (showMetadata_ == show)
        return;
    showMetadata_ = show;
    Q_EMIT showMetadataChanged();
}

MacAdminInformationField MacAdminReview::exifRow(const QMap<QString, QString>& exif, const QString& label) {
    // A label missing from the map yields an empty string, so its row is built like one with a
    // blank value.
    QString value = exif.value(label);
    if (label == u"白平衡")
        value = localizedText(value);
    return MacAdminInformationField::row(label, value);
}

QList<MacAdminInformationField> MacAdminReview::exifRows(const std::optional<QMap<QString, QString>>& exif) {
    QList<MacAdminInformationField> rows;
    if (!exif)
        return rows;
    QStringList labels = exif->keys();
    // The map's keys come in UTF-16 unit order, which differs from code-point order beyond U+FFFF:
    // U+1F4F7 starts with the unit D83D and would come before U+FF08, although its code point is
    // higher.
    sortByCodePoints(labels);
    for (const QString& label : labels)
        rows.append(exifRow(*exif, label));
    return rows;
}

// The key is the id of the loaded detail. The first show runs with no id and leaves the strip
// hidden; when detail 42 arrives, the key changes and its preview is fetched. A retry that brings
// 42 again keeps the key, so the histogram is not computed twice.
void MacAdminReview::startPreviewLoad() {
    const std::optional<qint64> key = detail_ ? std::optional<qint64>(detail_->id) : std::nullopt;
    // previewStarted_ tells "not run yet" from "run without a detail", as previewKey_ is empty in
    // both cases.
    if (previewStarted_ && previewKey_ == key)
        return;
    previewStarted_ = true;
    previewKey_ = key;
    auto loading = loadPreview(previewing_.renew());
    Q_UNUSED(loading);
}

QCoro::Task<void> MacAdminReview::loadPreview(CancellationToken cancel) {
    QPointer<MacAdminReview> self(this);
    // Cleared before the first wait, so an earlier histogram does not stay up while the new one is
    // computed or if there is no preview.
    histogram_.reset();
    syncHistogram();
    if (!detail_)
        co_return;
    const std::optional<QUrl> address = detail_->previewImageURL();
    if (!address)
        co_return;
    try {
        auto fetching = MacImageStore::shared().image(*address, APIClient::shared().token(),
                                                      kHistogramPreviewLimit, cancel);
        const QImage image = co_await std::move(fetching);
        if (!self || cancel.isCancelled() || image.isNull())
            co_return;
        // Counting the pixels runs on the thread pool and leaves the interface responsive. The job
        // holds its own QImage and nothing of the workspace, so it can finish after the workspace
        // is gone.
        auto counting = runBackgroundJob<std::optional<LocalPhotoHistogram>>(
            QThreadPool::globalInstance(), 0, [image] { return LocalPhotoHistogram::compute(image); });
        std::optional<LocalPhotoHistogram> counted = co_await std::move(counting);
        // A histogram that comes back after the detail changed belongs to another photo.
        if (!self || cancel.isCancelled())
            co_return;
        self->histogram_ = std::move(counted);
        self->syncHistogram();
    } catch (...) {
        // Without a preview there is simply no histogram; the canvas reports its own failure.
    }
}

void MacAdminReview::syncHistogram() {
    histogramStrip_->setVisible(histogram_.has_value());
    // An empty list also drops the old curve from the chart while the strip is hidden.
    histogramChart_->setValues(histogram_ ? histogram_->luminance : QList<double>());
    Q_EMIT histogramChanged();
}

MacReviewSuspendSheet* MacAdminReview::suspendSheet() const {
    return suspendSheet_;
}

void MacAdminReview::openSuspendSheet() {
    // This method is public and can be called without a click, so it repeats the button's
    // conditions; reading *detail_->userID below relies on the enabled state set by syncView(). A
    // sheet that is already open blocks a second one.
    if (!suspendButton_->isVisible() || !suspendButton_->isEnabled() || suspendSheet_)
        return;
    // Enabled only with a loaded detail that names its uploader.
    auto* sheet = new MacReviewSuspendSheet(*detail_->userID, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    suspendSheet_ = sheet;
    sheet->open();
}

// Derives the header and the photo page from the current state and emits nothing, so it can be
// called after any change, repeatedly too.
void MacAdminReview::syncView() {
    title_->setText(photo_.title);
    title_->setToolTip(plainToolTip(photo_.title));
    progress_->setVisible(preparing_);
    // The header button is for pending photos, whose lock can be lost after the detail is loaded.
    // For other statuses a failed load is retried from the error page.
    retryButton_->setVisible(!preparing_ && !ready_ && photo_.status == u"pending");

    const std::optional<User>& user = MacSession::shared().user();
    // With nobody signed in, the check is made for the plain "user" role.
    suspendButton_->setVisible(
        canAccessModule(QStringLiteral("quota"), user ? user->role : QStringLiteral("user")));
    suspendButton_->setEnabled(canDecide() && !reviewFlow_->busy() && detail_ && detail_->userID.has_value());

    // A detail wins over a failure: once the photo has been loaded, a later error does not replace
    // it with the error page.
    if (detail_) {
        canvas_->setAddresses(detail_->previewImageURL(), detail_->fullImageURL());
        photoArea_->setCurrentWidget(canvas_);
    } else if (loadFailure_) {
        errorView_->setMessage(*loadFailure_);
        photoArea_->setCurrentWidget(errorView_);
    } else {
        photoArea_->setCurrentWidget(spinner_);
    }
}

void MacAdminReview::setZoom(double zoom) {
    // Rounds to quarter steps, then limits: 1.3 / 0.25 = 5.2 becomes 5 steps, so 1.25; 0.3 rounds
    // to 0.25 and is raised to 0.5. Quarters are exact in binary, so repeated steps do not drift.
    zoom = std::clamp(std::round(zoom / kZoomStep) * kZoomStep, kZoomMin, kZoomMax);
    zoom_ = zoom;
    canvas_->setZoom(zoom_);
}

void MacAdminReview::stepZoom(int steps) {
    // At a limit the step is absorbed: 4.0 + 0.25 is clamped back to 4.0.
    setZoom(zoom_ + steps * kZoomStep);
}

void MacAdminReview::setActualPixels(bool actualPixels) {
    actualPixels_ = actualPixels;
    canvas_->setActualPixels(actualPixels_);
    // The bar gets all three aids even when the change came from it, so a change made by another
    // caller shows there too.
    aidBar_->sync(grid_, spot_, actualPixels_);
    Q_EMIT aidsChanged();
}

void MacAdminReview::toggleActualPixels() {
    setActualPixels(!actualPixels_);
    // Both directions of the switch start again at zoom 1.0; setActualPixels() by itself keeps the
    // factor.
    setZoom(1.0);
}

void MacAdminReview::setGrid(bool grid) {
    grid_ = grid;
    canvas_->setGrid(grid_);
    aidBar_->sync(grid_, spot_, actualPixels_);
    Q_EMIT aidsChanged();
}

void MacAdminReview::setSpot(bool spot) {
    spot_ = spot;
    canvas_->setSpot(spot_);
    aidBar_->sync(grid_, spot_, actualPixels_);
    Q_EMIT aidsChanged();
}

void MacAdminReview::retranslate() {
    retryButton_->setText(localizedLabel(QStringLiteral("重试")));
    suspendButton_->setText(localizedLabel(QStringLiteral("暂停上传")));
    syncView();
}

void MacAdminReview::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, so the labels change without
    // rebuilding the workspace or touching its load.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
