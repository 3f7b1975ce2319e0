/*
 * Shows a member's own photo with the server's review and appeal texts, and offers appeal,
 * re-upload and deletion as the photo's state allows. Appeal and deletion run through one shared
 * action object, whose busy state disables the button row and the appeal's submit button, so the
 * two do not overlap. Each sends its request, turns a refusal into a thrown error, and on success
 * awaits the caller's reload. The appeal sheet is built on first use and then kept, so code that
 * touches its widgets must allow for their absence.
 */
#include "photo/MacOwnPhotoActions.h"

#include "model/ActionMessageResponse.h"
#include "net/APIClient.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "photo/PhotoSheets.h"
#include "ui/MacActionState.h"
#include "ui/PageParts.h"
#include "ui/WindowHooks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kOwnActionsSpacing = 16;
constexpr int kAppealSheetWidth = 500;
constexpr int kAppealEditorHeight = 160;
const QColor kOwnActionsRed(0xd7, 0x26, 0x2e);

// An absent text and an empty one count the same, so neither gets a row.
bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

MacOwnPhotoActions::MacOwnPhotoActions(MyPhotoItem photo, Reload reload, QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)), reload_(std::move(reload)),
      action_(new MacActionState(this)), rowsLayout_(new QVBoxLayout()), buttonRow_(new QWidget()),
      appealButton_(new QPushButton()), reuploadButton_(new QPushButton()), deleteButton_(new QPushButton()) {
    setObjectName(QStringLiteral("ownPhotoActions"));
    alert_ = new ActionAlert(this, action_);

    // The server's texts, shown as it sent them.
    const std::pair<QString, const std::optional<QString>*> rowSources[] = {
        {QStringLiteral("二次审核结果"), &photo_.secondRejectReason},
        {QStringLiteral("申诉理由"), &photo_.appealReason},
        {QStringLiteral("申诉结果"), &photo_.appealReviewComment},
    };
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(kOwnActionsSpacing);
    // Captions are created empty here and filled by retranslate() at the end of the constructor.
    for (const auto& [label, value] : rowSources) {
        if (!hasText(*value))
            continue;
        auto* row = new QWidget();
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        auto* caption = makeStyledLabel(QString(), TextStyle::Caption, row);
        auto* text = new QLabel(row);
        // Without this QLabel guesses the format, and text that looks like markup would be
        // rendered instead of shown literally.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setText(**value);
        rowLayout->addWidget(caption);
        rowLayout->addWidget(text);
        rowsLayout_->addWidget(row);
        // The two lists grow together, since retranslate() pairs them by index. If only the appeal
        // reason is present, it is entry 0 in both.
        rowLabels_.append(qMakePair(caption, text));
        // The label is stored untranslated, as the lookup key, so a later language change starts
        // from the source text and not from an earlier translation.
        rows_.append(qMakePair(label, **value));
    }

    appealButton_->setObjectName(QStringLiteral("ownPhotoAppeal"));
    reuploadButton_->setObjectName(QStringLiteral("ownPhotoReupload"));
    deleteButton_->setObjectName(QStringLiteral("ownPhotoDelete"));
    // Only the text colour is changed, on a copy of the button's own palette, so its other colours
    // stay as they were.
    QPalette destructive = deleteButton_->palette();
    destructive.setColor(QPalette::ButtonText, kOwnActionsRed);
    deleteButton_->setPalette(destructive);
    // Decided once, from the photo given to the constructor; nothing here updates the buttons'
    // visibility for a new status.
    appealButton_->setVisible(offersAppeal(photo_));
    reuploadButton_->setVisible(offersReupload(photo_));
    deleteButton_->setVisible(offersDeletion(photo_));
    connect(appealButton_, &QPushButton::clicked, this, &MacOwnPhotoActions::openAppealSheet);
    connect(reuploadButton_, &QPushButton::clicked, this, &MacOwnPhotoActions::openReupload);
    connect(deleteButton_, &QPushButton::clicked, this, [this] { openDeleteConfirmation(); });
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(appealButton_, 0, Qt::AlignVCenter);
    buttons->addWidget(reuploadButton_, 0, Qt::AlignVCenter);
    buttons->addWidget(deleteButton_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kOwnActionsSpacing);
    layout->addLayout(rowsLayout_);
    layout->addWidget(buttonRow_);
    layout->addStretch(1);

    connect(action_, &MacActionState::busyChanged, this, &MacOwnPhotoActions::syncState);
    retranslate();
}

// A missing status becomes an empty string, which matches none of the three, so deletion is not
// offered.
bool MacOwnPhotoActions::offersDeletion(const MyPhotoItem& photo) {
    const QString status = photo.status.value_or(QString());
    return status == u"pending" || status == u"approved" || status == u"featured";
}

// A pending photo is withdrawn through its own endpoint, and every other status takes the general
// one: "approved" gives OwnPhoto. So does a missing status, because an empty optional never equals
// a string; openDeleteConfirmation() has already turned such a photo away.
MacOwnPhotoActions::DeleteEndpoint MacOwnPhotoActions::deleteEndpointFor(const MyPhotoItem& photo) {
    return photo.status == QStringLiteral("pending") ? DeleteEndpoint::PendingPhoto
                                                     : DeleteEndpoint::OwnPhoto;
}

QList<QPair<QString, QString>> MacOwnPhotoActions::rows() const {
    return rows_;
}

// Runs on each busy change and each edit of the reason. The sheet's submit button is handled apart
// from the row because it sits in the sheet and also depends on the text: a reason of spaces alone
// trims to nothing and keeps it disabled.
void MacOwnPhotoActions::syncState() {
    const bool busy = action_->busy();
    buttonRow_->setEnabled(!busy);
    if (appealSubmit_)
        appealSubmit_->setEnabled(!busy && !reason_->toPlainText().trimmed().isEmpty());
}

// Called by the constructor, on a language change and once the sheet is built. The sheet's part is
// skipped until then, as its widgets do not exist yet. The server's texts are not touched, only
// their captions.
void MacOwnPhotoActions::retranslate() {
    for (qsizetype i = 0; i < rowLabels_.size(); ++i)
        rowLabels_[i].first->setText(localizedText(rows_[i].first));
    appealButton_->setText(localizedLabel(QStringLiteral("申诉")));
    reuploadButton_->setText(localizedLabel(QStringLiteral("重新上传")));
    deleteButton_->setText(localizedLabel(QStringLiteral("删除照片")));
    if (appealSheet_) {
        appealSheet_->setWindowTitle(localizedText(QStringLiteral("申诉理由")));
        appealSheet_->headline()->setText(localizedText(QStringLiteral("申诉理由")));
        appealCancel_->setText(localizedLabel(QStringLiteral("取消")));
        appealSubmit_->setText(localizedLabel(QStringLiteral("提交申诉")));
        appealSubmit_->setToolTip(localizedText(QStringLiteral("提交申诉")) +
                                  QStringLiteral(" (Ctrl+Return)"));
    }
}

void MacOwnPhotoActions::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// ---- the appeal ------------------------------------------------------------------------------

QDialog* MacOwnPhotoActions::appealSheet() {
    // Later calls return the same sheet, which is why a reason typed before cancelling is still
    // there when it is opened again.
    if (appealSheet_)
        return appealSheet_;
    appealSheet_ = new TextEntrySheet(kAppealSheetWidth, kAppealEditorHeight, kOwnActionsSpacing, this);
    appealSheet_->setObjectName(QStringLiteral("ownPhotoAppealSheet"));
    reason_ = appealSheet_->editor();
    reason_->setObjectName(QStringLiteral("ownPhotoAppealReason"));
    appealCancel_ = appealSheet_->cancelButton();
    appealSubmit_ = appealSheet_->submitButton();
    appealSubmit_->setObjectName(QStringLiteral("ownPhotoAppealSubmit"));
    // Cancelling closes the sheet at once, even while a submission runs; the text stays.
    connect(appealSheet_, &TextEntrySheet::submitRequested, this, [this] {
        // A QCoro task starts at once and runs on after its Task object is gone, so letting the
        // local go out of scope does not stop the submission.
        auto submitting = submitAppeal();
        Q_UNUSED(submitting);
    });
    connect(reason_, &QPlainTextEdit::textChanged, this, &MacOwnPhotoActions::syncState);
    // The new sheet missed the constructor's retranslate() and has no texts of its own from here
    // yet. The syncState() after it leaves submit disabled, as the editor is still empty.
    retranslate();
    syncState();
    return appealSheet_;
}

QPlainTextEdit* MacOwnPhotoActions::reasonEditor() {
    // Called for its effect: it builds the sheet if needed, so the pointer returned next is set.
    appealSheet();
    return reason_;
}

QPushButton* MacOwnPhotoActions::submitAppealButton() {
    appealSheet();
    return appealSubmit_;
}

void MacOwnPhotoActions::openAppealSheet() {
    // Checked here as well as through the button's visibility, so a direct call cannot open the
    // sheet for a photo that may not be appealed.
    if (!offersAppeal(photo_))
        return;
    appealSheet()->open();
}

QCoro::Task<void> MacOwnPhotoActions::submitAppeal() {
    // The same conditions as the submit button's, repeated because the sheet's submitRequested
    // signal and direct callers do not pass through syncState(). A null `reason_` means the sheet
    // was never built. Trimming serves the test only; the text goes out with its outer spaces.
    if (action_->busy() || !reason_ || reason_->toPlainText().trimmed().isEmpty())
        co_return;
    // The widget may be destroyed while the request is under way, so the lambda holds a guarded
    // pointer, with the id, the reason and the reload as copies, and never `this`.
    const QPointer<MacOwnPhotoActions> self(this);
    const QString reason = reason_->toPlainText(); // as typed
    auto running = action_->run([self, photoID = photo_.id, reason, reload = reload_]() -> QCoro::Task<void> {
        auto submitting = APIClient::shared().submitAppeal(photoID, reason);
        const ActionMessageResponse reply = co_await std::move(submitting);
        // Throwing leaves the lambda before the sheet is closed, the reason cleared or the page
        // reloaded, so after a refusal the typed text is still there to send again.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        // Tested after the await, since the widget may have gone meanwhile. The reload below needs
        // no such test: it is a copy, and it runs even without the widget.
        if (self && self->appealSheet_) {
            self->appealSheet_->accept();
            self->reason_->clear();
        }
        if (reload) {
            auto reloading = reload();
            co_await std::move(reloading);
        }
    });
    co_await std::move(running);
}

// ---- deletion and re-upload ------------------------------------------------------------------

QDialog* MacOwnPhotoActions::openDeleteConfirmation() {
    // Null tells the caller that no dialog was opened, either because the status does not allow
    // deletion or because another action is still running.
    if (!offersDeletion(photo_) || action_->busy())
        return nullptr;
    return openPhotoDeleteConfirmation(this, QStringLiteral("ownPhotoDeleteConfirmation"),
                                       QStringLiteral("ownPhotoDeleteConfirm"), [this] {
                                           auto deleting = deletePhoto();
                                           Q_UNUSED(deleting);
                                       });
}

QCoro::Task<void> MacOwnPhotoActions::deletePhoto() {
    // Relies on openDeleteConfirmation() for the status check and makes none itself. The endpoint
    // is settled before the first wait, and the lambda holds copies only, so it does not need the
    // widget afterwards.
    const DeleteEndpoint endpoint = deleteEndpointFor(photo_);
    auto running = action_->run([photoID = photo_.id, endpoint, reload = reload_]() -> QCoro::Task<void> {
        // Exactly one branch below fills this, so it holds a value by the time it is dereferenced.
        std::optional<ActionMessageResponse> reply;
        if (endpoint == DeleteEndpoint::PendingPhoto) {
            auto withdrawing = APIClient::shared().deletePendingPhoto(photoID);
            reply = co_await std::move(withdrawing);
        } else {
            auto deleting = APIClient::shared().deleteOwnPhoto(photoID);
            reply = co_await std::move(deleting);
        }
        if (!reply->success)
            throw APIError::server(reply->message.value_or(localizedText(QStringLiteral("操作失败"))));
        if (reload) {
            auto reloading = reload();
            co_await std::move(reloading);
        }
    });
    co_await std::move(running);
}

void MacOwnPhotoActions::openReupload() {
    if (offersReupload(photo_))
        openWindow(scene::kReupload, photo_.id);
}

} // namespace skyvane
