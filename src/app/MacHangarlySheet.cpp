/*
 * Implements a window-modal dialog in which a member approves or cancels Hangarly's sign-in
 * request. What it shows comes from elsewhere: the session says who is signed in, and the
 * handoff's action state supplies the busy flag and the message. Their signals all lead to sync(),
 * which builds the sign-in form or the confirmation page on demand, brings it to the front and
 * fixes the dialog's size to it. The buttons call the handoff and leave the dialog open; it ends
 * through finish(), whose finishing_ flag makes reject() and closeEvent() give way.
 */
#include "app/MacHangarlySheet.h"

#include "account/MacLoginView.h"
#include "app/MacHangarlyHandoff.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/KeyedView.h"
#include "ui/MacActionState.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr QSize kLoginSize(520, 500);
constexpr int kConfirmWidth = 500;
constexpr int kConfirmPadding = 30;
constexpr int kConfirmSpacing = 22;

} // namespace

void showHangarlySheet(QWidget* window, MacHangarlyRequest request, MacActionState* action) {
    if (MacHangarlyHandoff* handoff = MacHangarlyHandoff::forWindow(window, action))
        handoff->setRequest(std::move(request));
}

// The handoff must not be null here, because its action state is read at once. Later uses go
// through the QPointer and check it, so the handoff may be destroyed before the sheet.
MacHangarlySheet::MacHangarlySheet(MacHangarlyHandoff* handoff, QWidget* parent)
    : QDialog(parent), handoff_(handoff) {
    setObjectName(QStringLiteral("hangarlySheet"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet's size is fixed per content below; the layout leaves it alone.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    stack_ = new QStackedLayout();
    layout->addLayout(stack_);

    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacHangarlySheet::sync);
    if (MacActionState* action = handoff->action()) {
        connect(action, &MacActionState::busyChanged, this, &MacHangarlySheet::sync);
        connect(action, &MacActionState::messageChanged, this, &MacHangarlySheet::sync);
    }
    // The signals report later changes only, so the first page is chosen by hand.
    sync();
}

bool MacHangarlySheet::showsLogin() const {
    return login_ && stack_->currentWidget() == login_;
}

void MacHangarlySheet::buildLoginContent() {
    login_ = new QWidget(this);
    login_->setObjectName(QStringLiteral("hangarlyLogin"));
    auto* bar = new QToolBar(login_);
    bar->setMovable(false);
    loginCancel_ = new QPushButton(bar);
    loginCancel_->setObjectName(QStringLiteral("hangarlyLoginCancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Return in
    // the sign-in form could press cancel.
    loginCancel_->setAutoDefault(false);
    bar->addWidget(loginCancel_);
    connect(loginCancel_, &QPushButton::clicked, this, [this] {
        if (handoff_)
            handoff_->cancelHangarly();
    });
    auto* layout = new QVBoxLayout(login_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(new MacLoginView(login_), 1);
    stack_->addWidget(login_);
}

void MacHangarlySheet::buildConfirmContent() {
    confirmPage_ = new QWidget(this);
    confirmPage_->setObjectName(QStringLiteral("hangarlyConfirm"));
    title_ = new QLabel(confirmPage_);
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.55);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    explanation_ = new QLabel(confirmPage_);
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setWordWrap(true);
    username_ = new QLabel(confirmPage_);
    username_->setObjectName(QStringLiteral("hangarlyUsername"));
    username_->setTextFormat(Qt::PlainText);
    QFont headline = username_->font();
    headline.setWeight(QFont::DemiBold);
    username_->setFont(headline);
    message_ = new QLabel(confirmPage_);
    message_->setObjectName(QStringLiteral("hangarlyMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette red = message_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x2e));
    message_->setPalette(red);
    cancel_ = new QPushButton(confirmPage_);
    cancel_->setObjectName(QStringLiteral("hangarlyCancel"));
    cancel_->setAutoDefault(false);
    confirm_ = new QPushButton(confirmPage_);
    confirm_->setObjectName(QStringLiteral("hangarlyConfirmButton"));
    confirm_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (handoff_)
            handoff_->cancelHangarly();
    });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (!handoff_)
            return;
        // The returned object is not awaited. The sheet follows the attempt through the action
        // state's busy and message signals.
        auto authorizing = handoff_->authorizeHangarly();
        Q_UNUSED(authorizing);
    });

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    auto* layout = new QVBoxLayout(confirmPage_);
    layout->setContentsMargins(kConfirmPadding, kConfirmPadding, kConfirmPadding, kConfirmPadding);
    layout->setSpacing(kConfirmSpacing);
    layout->addWidget(title_);
    layout->addWidget(explanation_);
    layout->addWidget(username_);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    stack_->addWidget(confirmPage_);
    // The labels and buttons above were created without text; this fills them before sync()
    // measures the page.
    retranslate();
}

void MacHangarlySheet::sync() {
    const std::optional<User>& user = MacSession::shared().user();
    if (!user) {
        // The action state's signals also end up here, so a form already showing is left alone;
        // rebuilding it would wipe what has been typed.
        if (!showsLogin()) {
            // A fresh sign-in form each time the member is gone.
            discardWidget(login_);
            buildLoginContent();
            stack_->setCurrentWidget(login_);
            fixSize(kLoginSize);
            retranslate();
        }
        return;
    }
    // Unlike the sign-in form, the confirmation page is built once and kept, even while the form
    // is in front.
    if (!confirmPage_)
        buildConfirmContent();
    if (stack_->currentWidget() != confirmPage_) {
        stack_->setCurrentWidget(confirmPage_);
        // The stack has already switched, so the form can go. Both pointers are cleared because
        // showsLogin() and retranslate() test them later.
        discardWidget(login_);
        login_ = nullptr;
        loginCancel_ = nullptr;
    }
    // The name as the server spelt it, never translated.
    username_->setText(user->username);
    const MacActionState* action = handoff_ ? handoff_->action() : nullptr;
    const std::optional<QString> message = action ? action->message() : std::nullopt;
    message_->setText(message.value_or(QString()));
    // A hidden label takes no room in the layout, so the height measured below shrinks when there
    // is no message.
    message_->setVisible(message.has_value());
    const bool busy = action && action->busy();
    cancel_->setEnabled(!busy);
    confirm_->setEnabled(!busy);
    // Wrapped labels need more height the narrower they are, so the height is asked for at the
    // real width: 500 less 30 of padding on either side leaves 440 for the text.
    const int height = confirmPage_->layout()->hasHeightForWidth()
                           ? confirmPage_->layout()->totalHeightForWidth(kConfirmWidth)
                           : confirmPage_->sizeHint().height();
    fixSize(QSize(kConfirmWidth, height));
}

// Runs at each sync() of the confirmation page, so an unchanged size is skipped.
void MacHangarlySheet::fixSize(QSize size) {
    if (minimumSize() != size || maximumSize() != size)
        setFixedSize(size);
}

// Either page may not exist yet, hence the checks on its widgets.
void MacHangarlySheet::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("登录 Hangarly")));
    if (loginCancel_)
        loginCancel_->setText(localizedLabel(QStringLiteral("取消")));
    if (confirmPage_) {
        title_->setText(localizedText(QStringLiteral("登录 Hangarly")));
        explanation_->setText(localizedText(QStringLiteral(
            "Hangarly 将使用你的 Skyvane ID 登录。不会向 Hangarly 提供密码或 Skyvane 的登录凭证。")));
        cancel_->setText(localizedLabel(QStringLiteral("取消")));
        confirm_->setText(localizedLabel(QStringLiteral("授权登录")));
    }
}

void MacHangarlySheet::finish() {
    // Set before done(), so that whatever ending the dialog triggers in reject() or closeEvent()
    // is let through.
    finishing_ = true;
    done(QDialog::Accepted);
    hide();
    // Deletion waits for the event loop, since a click handler of one of the sheet's own buttons
    // may still be running.
    deleteLater();
}

void MacHangarlySheet::reject() {
    // Only the sheet's own buttons end it.
    if (finishing_)
        QDialog::reject();
}

void MacHangarlySheet::closeEvent(QCloseEvent* event) {
    if (!finishing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MacHangarlySheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Another language can wrap the text differently, so the confirmation page is measured
        // again; the sign-in form has a fixed size.
        if (confirmPage_ && stack_->currentWidget() == confirmPage_)
            sync();
    }
}

} // namespace skyvane
