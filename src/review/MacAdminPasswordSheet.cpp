/*
 * Runs one password-confirmed action from a window-modal sheet. confirm() copies the typed
 * password, empties the field and hands the copy to submit_ inside action_, whose busy flag and
 * message come back through syncState(), which also follows each edit of the field. Success ends
 * in accept(); an exception from the submission skips it, so the sheet stays open for another try.
 */
#include "review/MacAdminPasswordSheet.h"

#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/MacTextTone.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {
constexpr int kPasswordSheetPadding = 28;
constexpr int kPasswordSheetSpacing = 18;
} // namespace

MacAdminPasswordSheet::MacAdminPasswordSheet(QString title, Submit submit, QWidget* parent)
    : QDialog(parent), title_(std::move(title)), submit_(std::move(submit)),
      action_(new MacActionState(this)), titleLabel_(new QLabel(this)), password_(new QLineEdit(this)),
      cancel_(new QPushButton(this)), progress_(new QProgressBar(this)), confirm_(new QPushButton(this)),
      message_(new QLabel(this)) {
    setObjectName(QStringLiteral("adminPasswordSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);

    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setWordWrap(true);
    applyTextStyle(titleLabel_, TextStyle::Headline, QFont::DemiBold);

    // Linux has no stored-password fill-in: a plain password entry, whose undo history Qt keeps
    // empty in this mode.
    password_->setObjectName(QStringLiteral("adminPasswordField"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(password_, &QLineEdit::textChanged, this, &MacAdminPasswordSheet::syncState);

    cancel_->setObjectName(QStringLiteral("adminPasswordCancel"));
    // Push buttons in a QDialog are auto-default, so with the focus on "取消" Enter would press it;
    // without this, Enter stays with the default "确认".
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &MacAdminPasswordSheet::reject);
    confirm_->setObjectName(QStringLiteral("adminPasswordConfirm"));
    confirm_->setDefault(true);
    connect(confirm_, &QPushButton::clicked, this, &MacAdminPasswordSheet::confirm);

    // An empty range turns the bar into a busy indicator, as the length of the request is unknown.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(16, 16);

    message_->setObjectName(QStringLiteral("adminPasswordMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextTone(message_, TextTone::Error);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(progress_);
    buttons->addWidget(confirm_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPasswordSheetPadding, kPasswordSheetPadding, kPasswordSheetPadding,
                               kPasswordSheetPadding);
    layout->setSpacing(kPasswordSheetSpacing);
    layout->addWidget(titleLabel_);
    layout->addWidget(password_);
    layout->addLayout(buttons);
    layout->addWidget(message_);

    connect(action_, &MacActionState::busyChanged, this, &MacAdminPasswordSheet::syncState);
    connect(action_, &MacActionState::messageChanged, this, &MacAdminPasswordSheet::syncState);
    retranslate();
    syncState();
}

void MacAdminPasswordSheet::confirm() {
    // confirm() is public and can be called without a click, so it checks again what the button
    // shows: a non-empty field and no running submission.
    if (!confirm_->isEnabled() || action_->busy())
        return;
    const QString password = password_->text();
    // The copy has to be taken first. Clearing fires textChanged, and syncState() then disables
    // "确认" until something is typed again.
    password_->clear();
    // The sheet may be destroyed while the submission is awaited, so the coroutine works on its
    // own copies of the callback and the password and reaches the sheet only through this guarded
    // pointer.
    QPointer<MacAdminPasswordSheet> self(this);
    auto running = action_->run([self, submit = submit_, password]() -> QCoro::Task<void> {
        auto submitting = submit(password);
        co_await std::move(submitting);
        if (self)
            self->accept();
    });
    Q_UNUSED(running);
}

// QDialog sends Escape and the window's close button through reject(), so returning early keeps
// the sheet open until the submission has ended.
void MacAdminPasswordSheet::reject() {
    if (action_->busy())
        return;
    password_->clear();
    QDialog::reject();
}

// accept() and QDialog::reject() both end here, so the field is empty before the finished signals
// go out, whichever way the sheet closes.
void MacAdminPasswordSheet::done(int result) {
    password_->clear();
    QDialog::done(result);
}

// Covers a sheet that is hidden without done(), for instance by a plain hide().
void MacAdminPasswordSheet::hideEvent(QHideEvent* event) {
    password_->clear();
    QDialog::hideEvent(event);
}

// Derives every enabled and visible state afresh from action_ and the field, so it can run at any
// time and in any order with the signals that call it.
void MacAdminPasswordSheet::syncState() {
    const bool busy = action_->busy();
    // While the request runs the whole sheet waits, "取消" included.
    titleLabel_->setEnabled(!busy);
    password_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    confirm_->setEnabled(!busy && !password_->text().isEmpty());
    progress_->setVisible(busy);
    const std::optional<QString>& message = action_->message();
    message_->setText(message.value_or(QString()));
    message_->setVisible(message.has_value());
}

void MacAdminPasswordSheet::retranslate() {
    setWindowTitle(title_);
    titleLabel_->setText(title_);
    password_->setPlaceholderText(localizedText(QStringLiteral("请输入你自己的账户密码")));
    cancel_->setText(localizedLabel(QStringLiteral("取消")));
    confirm_->setText(localizedLabel(QStringLiteral("确认")));
}

void MacAdminPasswordSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
