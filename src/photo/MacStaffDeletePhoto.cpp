/*
 * Asks staff for a reason and then deletes the photo through AdminAPI. Edits of the reason and the
 * signals of action_ both lead to syncState, which sets what is enabled and which message shows.
 * confirm hands the request to action_ as a coroutine; on success it calls the host's callback and
 * accepts the dialog, while a refusal is thrown inside that coroutine and leaves the sheet open.
 */
#include "photo/MacStaffDeletePhoto.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "review/AdminAPI.h"
#include "ui/MacActionState.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kStaffSheetPadding = 26;
constexpr int kStaffSheetSpacing = 18;
constexpr int kReasonMinLines = 3;
constexpr int kReasonMaxLines = 8;
const QColor kStaffSheetRed(0xd7, 0x26, 0x2e);

} // namespace

MacStaffDeletePhoto::MacStaffDeletePhoto(qint64 photoID, std::function<void()> completed, QWidget* parent)
    : QDialog(parent), photoID_(photoID), completed_(std::move(completed)), action_(new MacActionState(this)),
      title_(new QLabel(this)), reason_(new QPlainTextEdit(this)), cancel_(new QPushButton(this)),
      confirm_(new QPushButton(this)), message_(new QLabel(this)) {
    setObjectName(QStringLiteral("staffDeletePhoto"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);

    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);

    reason_->setObjectName(QStringLiteral("staffDeleteReason"));
    // Tab moves on to the buttons instead of typing a tab into the reason.
    reason_->setTabChangesFocus(true);
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
        fitReasonHeight();
        syncState();
    });

    cancel_->setObjectName(QStringLiteral("staffDeleteCancel"));
    // Push buttons in a dialog answer Return by default; with this off on both, a plain Return
    // does not press either of them.
    cancel_->setAutoDefault(false);
    confirm_->setObjectName(QStringLiteral("staffDeleteConfirm"));
    confirm_->setAutoDefault(false);
    QPalette destructive = confirm_->palette();
    destructive.setColor(QPalette::ButtonText, kStaffSheetRed);
    confirm_->setPalette(destructive);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &MacStaffDeletePhoto::confirm);

    message_->setObjectName(QStringLiteral("staffDeleteMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette red = message_->palette();
    red.setColor(QPalette::WindowText, kStaffSheetRed);
    message_->setPalette(red);

    // Return makes a new line of the reason; Ctrl+Return confirms, Escape cancels (QDialog).
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Return and the keypad's Enter are separate keys, so each gets a shortcut. The context
        // lets them work while the focus is in the reason field or another child.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &MacStaffDeletePhoto::confirm);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kStaffSheetPadding, kStaffSheetPadding, kStaffSheetPadding,
                               kStaffSheetPadding);
    layout->setSpacing(kStaffSheetSpacing);
    layout->addWidget(title_);
    layout->addWidget(reason_);
    layout->addLayout(buttons);
    layout->addWidget(message_);
    // The dialog keeps to the layout's size hint, so it grows as the reason field gets taller or a
    // message appears, and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(action_, &MacActionState::busyChanged, this, &MacStaffDeletePhoto::syncState);
    connect(action_, &MacActionState::messageChanged, this, &MacStaffDeletePhoto::syncState);
    // The texts, height and enabled states are set once by hand, since no signal has fired yet;
    // the reason is empty, so the confirm button starts disabled.
    retranslate();
    fitReasonHeight();
    syncState();
}

void MacStaffDeletePhoto::confirm() {
    // The shortcuts call this directly, past the button, so its enabled state is checked here:
    // Ctrl+Return on a blank reason does nothing.
    if (!confirm_->isEnabled() || action_->busy())
        return;
    const QString reason = reason_->toPlainText().trimmed();
    // The sheet may be destroyed while the request runs. The coroutine therefore works on copies
    // of the id and the reason, and reaches the sheet through this guarded pointer.
    QPointer<MacStaffDeletePhoto> self(this);
    // Noted before the request, to compare with whoever is signed in when the reply arrives.
    const std::optional<qint64> member = MacSession::shared().userID();
    auto running = action_->run([self, photoID = photoID_, reason, member]() -> QCoro::Task<void> {
        auto deleting = AdminAPI::deletePhoto(photoID, reason);
        const ActionMessageResponse reply = co_await std::move(deleting);
        // A reply can arrive and still refuse the deletion. Throwing ends the coroutine before the
        // callback, with the server's message or, if it sent none, a general one.
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
        // Done for a member who has since left: the next one's window stays as it is.
        if (!self || MacSession::shared().userID() != member)
            co_return;
        // The host hears first (the photo window closes itself), then the sheet goes.
        if (self->completed_)
            self->completed_();
        // Checked a second time because the callback may have destroyed the sheet along with the
        // host's window.
        if (self)
            self->accept();
    });
    // Nothing waits for the task here; the outcome comes back through the coroutine's last steps
    // and the signals of action_.
    Q_UNUSED(running);
}

// Escape and closing the window end here as well as the cancel button. The button is disabled
// while busy but Escape is not, so the check keeps the sheet open until the outcome is known.
void MacStaffDeletePhoto::reject() {
    if (action_->busy())
        return;
    QDialog::reject();
}

void MacStaffDeletePhoto::syncState() {
    const bool busy = action_->busy();
    title_->setEnabled(!busy);
    reason_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    // Trimmed as in confirm, so a reason of nothing but spaces or line breaks does not enable the
    // button.
    confirm_->setEnabled(!busy && !reason_->toPlainText().trimmed().isEmpty());
    const std::optional<QString>& message = action_->message();
    message_->setText(message.value_or(QString()));
    // Hidden when there is no message, so that the empty label takes no room in the layout.
    message_->setVisible(message.has_value());
}

// Runs on each edit, with 3 and 8 lines as the bounds for the field's height.
void MacStaffDeletePhoto::fitReasonHeight() {
    fitPlainTextHeight(reason_, kReasonMinLines, kReasonMaxLines);
}

// Sets the fixed texts in place and leaves the typed reason alone, so a change of language halfway
// through loses nothing.
void MacStaffDeletePhoto::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("删除照片")));
    title_->setText(localizedText(QStringLiteral("删除照片")));
    reason_->setPlaceholderText(localizedText(QStringLiteral("删除原因")));
    cancel_->setText(localizedLabel(QStringLiteral("取消")));
    confirm_->setText(localizedLabel(QStringLiteral("确认删除")));
}

void MacStaffDeletePhoto::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
