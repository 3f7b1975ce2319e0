/*
 * Shows a two-step password form, first e-mail and code, then the new password twice, on top of
 * MacPasswordFlowModel. Typing goes into the model through its setters, buttons and Return start
 * its coroutines, and the model's changed signal brings control back to sync(), which redraws the
 * whole form from the model. The widget keeps no form state of its own, so what the fields show,
 * which buttons work and which page is up follow from the model. Showing and hiding the widget
 * tells the model when an attempt begins and when its secrets must go.
 */
#include "account/MacPasswordFlow.h"

#include "account/FieldText.h"
#include "account/MacCodeCountdown.h"
#include "account/MacPasswordFlowModel.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace skyvane {

// Builds both pages once and stacks them; the labels and fields created here without a parent get
// one when the form layouts take them in. The model is a child of this widget and goes away with
// it.
MacPasswordFlow::MacPasswordFlow(bool changing, QWidget* parent)
    : QWidget(parent), model_(new MacPasswordFlowModel(changing, this)), steps_(new QStackedWidget(this)),
      emailLabel_(new QLabel), email_(new QLineEdit), sendCode_(new QPushButton), codeLabel_(new QLabel),
      code_(new QLineEdit), next_(new QPushButton), passwordLabel_(new QLabel), password_(new QLineEdit),
      confirmationLabel_(new QLabel), confirmation_(new QLineEdit), submit_(new QPushButton),
      progress_(new QProgressBar(this)) {
    setObjectName(changing ? QStringLiteral("changePasswordView") : QStringLiteral("forgotPasswordView"));
    setMinimumSize(440, 280);

    email_->setObjectName(QStringLiteral("passwordEmail"));
    sendCode_->setObjectName(QStringLiteral("passwordSendCode"));
    sendCode_->setAutoDefault(false);
    code_->setObjectName(QStringLiteral("passwordCode"));
    next_->setObjectName(QStringLiteral("passwordNext"));
    password_->setObjectName(QStringLiteral("passwordNew"));
    password_->setEchoMode(QLineEdit::Password);
    confirmation_->setObjectName(QStringLiteral("passwordConfirmation"));
    confirmation_->setEchoMode(QLineEdit::Password);
    submit_->setObjectName(QStringLiteral("passwordSubmit"));
    progress_->setObjectName(QStringLiteral("passwordProgress"));
    // An equal minimum and maximum turns the bar into Qt's busy indicator, as the requests report
    // no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);

    auto* codeStep = new QWidget(steps_);
    auto* codeRows = new QFormLayout(codeStep);
    codeRows->setContentsMargins(0, 0, 0, 0);
    codeRows->addRow(emailLabel_, email_);
    codeRows->addRow(QString(), sendCode_);
    codeRows->addRow(codeLabel_, code_);
    codeRows->addRow(QString(), next_);

    auto* passwordStep = new QWidget(steps_);
    auto* passwordRows = new QFormLayout(passwordStep);
    passwordRows->setContentsMargins(0, 0, 0, 0);
    passwordRows->addRow(passwordLabel_, password_);
    passwordRows->addRow(confirmationLabel_, confirmation_);
    passwordRows->addRow(QString(), submit_);

    // The order matters: sync() picks page 0 for the code step and page 1 for the password step.
    steps_->addWidget(codeStep);
    steps_->addWidget(passwordStep);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(steps_);
    layout->addWidget(progress_, 0, Qt::AlignLeft);
    layout->addStretch(1);

    new ActionAlert(this, model_->action());
    connect(model_, &MacPasswordFlowModel::changed, this, &MacPasswordFlow::sync);
    connect(model_, &MacPasswordFlowModel::finished, this, &MacPasswordFlow::finished);
    // textEdited fires for the user's typing but not for setText(), so text that sync() writes
    // from the model does not come back through the setters.
    connect(email_, &QLineEdit::textEdited, model_, &MacPasswordFlowModel::setEmail);
    connect(code_, &QLineEdit::textEdited, model_, &MacPasswordFlowModel::setCode);
    connect(password_, &QLineEdit::textEdited, model_, &MacPasswordFlowModel::setPassword);
    connect(confirmation_, &QLineEdit::textEdited, model_, &MacPasswordFlowModel::setConfirmation);
    connect(sendCode_, &QPushButton::clicked, this, [this] {
        if (!model_->canSendCode())
            return;
        // A QCoro task starts at once and runs on after its Task object is destroyed, so leaving
        // the lambda does not stop the request.
        auto sending = model_->sendCode();
        Q_UNUSED(sending);
    });
    // Shared by the button and the Return key. Return in the field does not look at whether the
    // button is enabled, so the condition is checked again here.
    const auto verify = [this] {
        if (!model_->canVerify())
            return;
        auto checking = model_->verifyCode();
        Q_UNUSED(checking);
    };
    connect(next_, &QPushButton::clicked, this, verify);
    connect(code_, &QLineEdit::returnPressed, this, verify);
    const auto submit = [this] {
        if (!model_->canSubmit())
            return;
        auto submitting = model_->submit();
        Q_UNUSED(submitting);
    };
    connect(submit_, &QPushButton::clicked, this, submit);
    connect(confirmation_, &QLineEdit::returnPressed, this, submit);
    // Comes last because it fills in every label and ends in sync(), which touches all the widgets
    // and the model.
    retranslate();
}

// Sets the fixed texts for the current language and mode. The send button is missing here because
// its text comes from the countdown, which the closing sync() reads.
void MacPasswordFlow::retranslate() {
    const bool changing = model_->changing();
    setWindowTitle(localizedText(changing ? QStringLiteral("更改密码") : QStringLiteral("忘记密码")));
    emailLabel_->setText(localizedText(QStringLiteral("邮箱")));
    email_->setPlaceholderText(localizedText(QStringLiteral("邮箱")));
    codeLabel_->setText(localizedText(QStringLiteral("验证码")));
    code_->setPlaceholderText(localizedText(QStringLiteral("验证码")));
    next_->setText(localizedLabel(QStringLiteral("下一步")));
    passwordLabel_->setText(localizedText(QStringLiteral("新密码")));
    password_->setPlaceholderText(localizedText(QStringLiteral("新密码")));
    confirmationLabel_->setText(localizedText(QStringLiteral("确认新密码")));
    confirmation_->setPlaceholderText(localizedText(QStringLiteral("确认新密码")));
    submit_->setText(localizedLabel(changing ? QStringLiteral("更改密码") : QStringLiteral("重置密码")));
    sync();
}

void MacPasswordFlow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacPasswordFlow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the dock is not the view appearing again.
    if (!event->spontaneous())
        model_->appear();
}

// Mirrors showEvent(): a spontaneous hide, such as minimising the window, keeps the typed code and
// passwords, while a hide made by the program clears them.
void MacPasswordFlow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        model_->disappear();
}

// Runs after each model change and may be repeated freely, since it derives everything from the
// model's current values.
void MacPasswordFlow::sync() {
    const bool busy = model_->action()->busy();
    showFieldText(email_, model_->email());
    showFieldText(code_, model_->code());
    showFieldText(password_, model_->password());
    showFieldText(confirmation_, model_->confirmation());
    email_->setEnabled(model_->emailEditable());
    sendCode_->setText(model_->countdown()->label());
    sendCode_->setEnabled(model_->canSendCode());
    next_->setEnabled(model_->canVerify());
    submit_->setEnabled(model_->canSubmit());
    // Once the code is accepted, the page and the default button move on together, so Return in
    // the dialog goes with the step on screen.
    steps_->setCurrentIndex(model_->verified() ? 1 : 0);
    (model_->verified() ? submit_ : next_)->setDefault(true);
    progress_->setVisible(busy);
}

} // namespace skyvane
