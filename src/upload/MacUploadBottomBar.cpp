/*
 * Shows the upload window's actions: cancelling, the weekly quota with its reset cards, progress,
 * the permission to retry, saving a draft and submitting. The model's change signals lead to
 * sync(), which copies the model into plain inputs, derives one state from them with
 * uploadBarState() and writes it to the widgets. The handlers test that stored state again before
 * acting, because shortcuts reach them without a button. Submitting and saving start tasks on the
 * model, while a reset card is redeemed from here and the quota then reloaded. Confirmations open
 * without blocking and act when they finish.
 */
#include "upload/MacUploadBottomBar.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacTextTone.h"
#include "ui/TextStyle.h"
#include "upload/MacUploadModel.h"
#include "upload/UploadEndpoints.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

namespace skyvane {

namespace {

constexpr int kBottomBarSpacing = 14;
constexpr int kBottomBarProgressWidth = 90;
// QProgressBar counts in integers, so progress is shown in thousandths: 0.425 becomes step 425.
constexpr int kBottomBarProgressSteps = 1000;

} // namespace

// Depends on nothing but its inputs, so the rules for what is shown and enabled can be read and
// tested without a model or widgets.
MacUploadBarState uploadBarState(const MacUploadBarInputs& in) {
    MacUploadBarState state;
    state.cancelEnabled = !in.busy;
    // Without a quota the card and its lines keep their defaults; submitting does not depend on it
    // here.
    if (in.quota) {
        const UploadQuotaStatus& quota = *in.quota;
        const bool unlimited = quota.unlimited.value_or(false);
        state.quotaVisible = true;
        state.quotaLine = unlimited ? localizedText(QStringLiteral("本周上传无限制"))
                                    : localizedFormat(QStringLiteral("本周剩余 %d 次"), quota.remaining);
        if (const std::optional<QString> next = quota.nextResetText())
            state.resetLine = localizedFormat(QStringLiteral("下次重置 %@"), *next);
        const qint64 cards = quota.resetCards.value_or(0);
        state.resetCardVisible = cards > 0;
        // A card stays visible but cannot be used during an upload or when uploads are unlimited,
        // where a reset would gain nothing.
        state.resetCardEnabled = cards > 0 && !in.busy && !unlimited;
        if (cards > 0)
            state.resetCardTitle = localizedFormat(QStringLiteral("重置卡 %d 张"), cards);
    }
    state.progressVisible = in.busy;
    // After a submission with an unknown outcome, this button replaces submitting: submitEnabled
    // stays false until the flag is cleared, which guards against sending the same photo twice.
    state.retryVisible = in.uncertainSubmission && !in.busy;
    // Looser than submitting: neither a missing photo nor an uncertain submission blocks a draft.
    state.draftsEnabled = !in.busy && !in.importing;
    state.submitEnabled =
        !in.busy && !in.importing && !in.succeeded && in.hasPhoto && !in.uncertainSubmission;
    state.submitTitle = localizedText(in.reupload ? QStringLiteral("重新上传") : QStringLiteral("上传照片"));
    return state;
}

// Each value read here needs its change signal in the constructor's list, or the bar would go on
// showing the old one.
MacUploadBarInputs uploadBarInputs(const MacUploadModel& model) {
    MacUploadBarInputs in;
    in.busy = model.busy();
    in.importing = model.importing();
    in.succeeded = model.succeeded();
    in.hasPhoto = model.source().has_value();
    in.uncertainSubmission = model.uncertainSubmission();
    in.reupload = model.reuploadPhotoID().has_value();
    in.quota = model.quota();
    return in;
}

// Builds the widgets without labels or states; the closing sync() fills them in, and so does every
// later change.
MacUploadBottomBar::MacUploadBottomBar(MacUploadModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("uploadBottomBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kBottomBarSpacing, kBottomBarSpacing, kBottomBarSpacing, kBottomBarSpacing);
    row->setSpacing(kBottomBarSpacing);

    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("uploadCancelButton"));
    connect(cancel_, &QPushButton::clicked, this, &MacUploadBottomBar::cancelRequested);
    row->addWidget(cancel_);

    quotaCard_ = new QWidget(this);
    quotaCard_->setObjectName(QStringLiteral("uploadQuotaCard"));
    auto* card = new QHBoxLayout(quotaCard_);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(kBottomBarSpacing);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    quotaLine_ = new QLabel(quotaCard_);
    quotaLine_->setObjectName(QStringLiteral("uploadQuotaLine"));
    // Plain text shows any markup in the line literally.
    quotaLine_->setTextFormat(Qt::PlainText);
    resetLine_ = new QLabel(quotaCard_);
    resetLine_->setObjectName(QStringLiteral("uploadQuotaResetLine"));
    resetLine_->setTextFormat(Qt::PlainText);
    applyTextStyle(resetLine_, TextStyle::Caption);
    applyTextTone(resetLine_, TextTone::Secondary);
    lines->addWidget(quotaLine_);
    lines->addWidget(resetLine_);
    card->addLayout(lines);
    resetCard_ = new QPushButton(quotaCard_);
    resetCard_->setObjectName(QStringLiteral("uploadResetCardButton"));
    connect(resetCard_, &QPushButton::clicked, this, &MacUploadBottomBar::askResetCard);
    card->addWidget(resetCard_);
    row->addWidget(quotaCard_);

    // Pushes the progress and the actions to the far end, away from cancel and the quota.
    row->addStretch(1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("uploadProgress"));
    progress_->setRange(0, kBottomBarProgressSteps);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(kBottomBarProgressWidth);
    row->addWidget(progress_);
    stop_ = new QPushButton(this);
    stop_->setObjectName(QStringLiteral("uploadStopButton"));
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->cancelSubmission();
    });
    row->addWidget(stop_);

    retry_ = new QPushButton(this);
    retry_->setObjectName(QStringLiteral("uploadRetryButton"));
    connect(retry_, &QPushButton::clicked, this, &MacUploadBottomBar::askRetry);
    row->addWidget(retry_);

    draft_ = new QPushButton(this);
    draft_->setObjectName(QStringLiteral("uploadDraftButton"));
    connect(draft_, &QPushButton::clicked, this, &MacUploadBottomBar::saveDraft);
    row->addWidget(draft_);

    submit_ = new QPushButton(this);
    submit_->setObjectName(QStringLiteral("uploadSubmitButton"));
    // The prominent action of the window: drawn as the default button, sent with Ctrl+Return.
    submit_->setDefault(true);
    connect(submit_, &QPushButton::clicked, this, &MacUploadBottomBar::submit);
    row->addWidget(submit_);

    // Shortcuts of their own: a button's shortcut would be replaced by the mnemonic of every new
    // label. They act only while their button could be pressed.
    cancelShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through click(), so Escape takes the same path as the mouse. The button is disabled
    // while busy, so Escape cannot leave during an upload.
    connect(cancelShortcut_, &QShortcut::activated, this, [this] {
        if (cancel_->isEnabled())
            cancel_->click();
    });
    submitShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // Needs no test of the button here, since submit() checks the state itself.
    connect(submitShortcut_, &QShortcut::activated, this, &MacUploadBottomBar::submit);
    // Qt treats the keypad's Enter as a key of its own, so it needs a second shortcut.
    auto* enterShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(enterShortcut, &QShortcut::activated, this, &MacUploadBottomBar::submit);

    if (model_) {
        // Seven signals match the fields of MacUploadBarInputs; progressChanged is there for the
        // value sync() reads directly.
        for (auto signal :
             {&MacUploadModel::busyChanged, &MacUploadModel::importingChanged,
              &MacUploadModel::succeededChanged, &MacUploadModel::sourceChanged,
              &MacUploadModel::uncertainSubmissionChanged, &MacUploadModel::reuploadPhotoIDChanged,
              &MacUploadModel::quotaChanged, &MacUploadModel::progressChanged})
            connect(model_, signal, this, &MacUploadBottomBar::sync);
    }
    sync();
}

MacUploadBottomBar::~MacUploadBottomBar() = default;

// Sets the texts together with the states, so one call serves both a model change and a language
// change.
void MacUploadBottomBar::sync() {
    if (!model_)
        return;
    // Kept in a member because the handlers consult it between calls.
    state_ = uploadBarState(uploadBarInputs(*model_));
    cancel_->setText(localizedLabel(QStringLiteral("取消")));
    cancel_->setEnabled(state_.cancelEnabled);
    quotaCard_->setVisible(state_.quotaVisible);
    quotaLine_->setText(state_.quotaLine);
    resetLine_->setText(state_.resetLine.value_or(QString()));
    resetLine_->setVisible(state_.resetLine.has_value());
    resetCard_->setVisible(state_.resetCardVisible);
    resetCard_->setEnabled(state_.resetCardEnabled);
    resetCard_->setText(state_.resetCardTitle);
    progress_->setVisible(state_.progressVisible);
    progress_->setValue(qRound(model_->progress() * kBottomBarProgressSteps));
    // Stopping is offered exactly while progress is shown; it ends the submission, whereas cancel_
    // asks to leave and is disabled then.
    stop_->setVisible(state_.progressVisible);
    stop_->setText(localizedLabel(QStringLiteral("取消上传")));
    retry_->setVisible(state_.retryVisible);
    retry_->setText(localizedLabel(QStringLiteral("已检查我的照片，允许重试")));
    draft_->setEnabled(state_.draftsEnabled);
    draft_->setText(localizedLabel(QStringLiteral("上传至草稿箱")));
    submit_->setEnabled(state_.submitEnabled);
    submit_->setText(state_.submitTitle);
    // A busy bar hides the permission: a confirmation still open would grant it mid-upload.
    if (!state_.retryVisible && retryBox_)
        retryBox_->reject();
}

// Labels are looked up when they are set, so they have to be set again after the language changes.
void MacUploadBottomBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        sync();
}

// hasSubmission() covers the moment when a task has started but the stored state does not show it
// yet.
void MacUploadBottomBar::submit() {
    if (!model_ || !state_.submitEnabled || model_->hasSubmission())
        return;
    // The model holds the task's handle from its first step, so a second press finds it.
    auto running = model_->submit(false);
    Q_UNUSED(running);
}

// The member is read at the moment of the press; with nobody signed in, nothing is saved.
void MacUploadBottomBar::saveDraft() {
    const std::optional<qint64> user = MacSession::shared().userID();
    if (!model_ || !user || !state_.draftsEnabled)
        return;
    auto saving = model_->save(*user, false);
    Q_UNUSED(saving);
}

// Only builds the box; the caller connects to finished() and opens it. Callers find the accepting
// button by `name` plus "Action", so the suffix and their lookups have to change together.
QMessageBox* MacUploadBottomBar::makeConfirmation(const QString& title, const std::optional<QString>& message,
                                                  const QString& action, const QString& name) {
    // Parented to the whole window, so the modality covers the form and not just the bar.
    auto* box = new QMessageBox(window());
    box->setObjectName(name);
    box->setIcon(QMessageBox::Question);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(localizedText(title));
    // The question is repeated in the text because macOS does not show a message box's window
    // title.
    box->setText(message ? localizedText(title) + u'\n' + localizedText(*message) : localizedText(title));
    QPushButton* act = box->addButton(localizedLabel(action), QMessageBox::AcceptRole);
    act->setObjectName(name + QStringLiteral("Action"));
    QPushButton* dismiss = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
    dismiss->setObjectName(name + QStringLiteral("Dismiss"));
    box->setDefaultButton(act);
    // Escape and closing the box count as declining.
    box->setEscapeButton(dismiss);
    return box;
}

void MacUploadBottomBar::askResetCard() {
    // A box already open blocks a second one, so one press cannot lead to two uses.
    if (resetCardBox_ || !state_.resetCardEnabled)
        return;
    QMessageBox* box =
        makeConfirmation(QStringLiteral("使用一张重置卡？"),
                         QStringLiteral("仅重置你的上传次数，下一次重置时间将改为使用时刻的七天后。"),
                         QStringLiteral("使用重置卡"), QStringLiteral("resetCardConfirmation"));
    auto* act = box->findChild<QPushButton*>(QStringLiteral("resetCardConfirmationAction"));
    // `this` as the context drops the connection along with the bar. The clicked button is
    // compared because the result code of a box with custom buttons does not tell which one it
    // was.
    connect(box, &QDialog::finished, this, [this, box, act] {
        if (box->clickedButton() != act)
            return;
        auto using_ = useResetCard();
        Q_UNUSED(using_);
    });
    resetCardBox_ = box;
    // open() returns at once; the answer arrives in the lambda above.
    box->open();
}

// Redeems one card and then reports success, refusal or error the same way, through
// resetCardFinished(). Nothing is emitted when the bar or the model has gone in the meantime.
QCoro::Task<void> MacUploadBottomBar::useResetCard() {
    // The bar can be destroyed while the request is under way, so the coroutine keeps a pointer
    // that turns null.
    QPointer<MacUploadBottomBar> self(this);
    std::optional<UploadQuotaResponse> reply;
    std::exception_ptr failure;
    try {
        // A new id for every press: the server treats a repeated id as the same use.
        auto requesting = useUploadResetCard(makeUploadRequestID());
        reply.emplace(co_await std::move(requesting));
    } catch (...) {
        // Kept for later, so that the check for a destroyed bar comes before any use of model_ on
        // the failing path too.
        failure = std::current_exception();
    }
    // `self` has to be tested first: model_ is a member, and reading it from a destroyed bar would
    // touch freed memory.
    if (!self || !model_)
        co_return;
    if (failure) {
        model_->setMessage(describeError(failure));
    } else if (reply->success) {
        // The quota comes fresh from the server; the copy in the reply is not trusted to be whole.
        auto reloading = model_->loadQuota();
        co_await std::move(reloading);
        // The second wait can outlive the bar as well, and the signal below is emitted on it.
        if (!self)
            co_return;
    } else {
        // The server's own reason wins; the general text stands in when it gives none.
        model_->setMessage(reply->message.value_or(localizedText(QStringLiteral("请求失败"))));
    }
    Q_EMIT resetCardFinished();
}

void MacUploadBottomBar::askRetry() {
    if (retryBox_ || !state_.retryVisible)
        return;
    QMessageBox* box = makeConfirmation(QStringLiteral("确认已检查我的照片且没有重复提交？"), std::nullopt,
                                        QStringLiteral("允许重试"), QStringLiteral("retryConfirmation"));
    auto* act = box->findChild<QPushButton*>(QStringLiteral("retryConfirmationAction"));
    connect(box, &QDialog::finished, this, [this, box, act] {
        // Tested again on answering, since an upload may have begun while the box was open. When
        // sync() rejects the box, the clicked button is not `act` and nothing is granted. Clearing
        // the flag submits nothing; it only lifts the block on the submit button.
        if (box->clickedButton() == act && model_ && !model_->busy())
            model_->setUncertainSubmission(false);
    });
    retryBox_ = box;
    box->open();
}

} // namespace skyvane
