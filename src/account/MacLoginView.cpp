/*
 * Builds the sign-in form once and keeps it in step with the shared session. Edits in either field
 * and the session's busy and error signals all run sync(), which works out the error text, the
 * progress bar and whether the sign-in button is enabled. Return in a field and a click on the
 * button both end in signIn(), which uses that enabled state as its gate. The result is not read
 * from the login call but comes back through the session's signals. Registration and password
 * recovery run in sheets over the form, one of each at a time.
 */
#include "account/MacLoginView.h"

#include "account/MacPasswordFlow.h"
#include "account/MacRegisterView.h"
#include "account/MacSheet.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacTextTone.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {
// In device-independent pixels; the logo's height is not fixed here but follows from the drawing
// in paintLogo().
constexpr int kLogoWidth = 260;
}

MacLoginView::MacLoginView(QWidget* parent)
    : QWidget(parent), logo_(new QLabel), intro_(new QLabel), title_(new QLabel), login_(new QLineEdit),
      password_(new QLineEdit), error_(new QLabel), registerButton_(new QPushButton),
      forgotButton_(new QPushButton), progress_(new QProgressBar), signIn_(new QPushButton) {
    setObjectName(QStringLiteral("loginView"));
    auto* form = new QWidget(this);
    // The form stops growing at 460 and the outer layout keeps it centred, so a wide window adds
    // margin, not longer fields.
    form->setMaximumWidth(460);

    logo_->setObjectName(QStringLiteral("loginLogo"));
    logo_->setAccessibleName(QStringLiteral("SkyvaneID"));
    intro_->setObjectName(QStringLiteral("loginIntro"));
    intro_->setWordWrap(true);
    applyTextTone(intro_, TextTone::Secondary);
    QFont introFont = intro_->font();
    // Both sizes are relative to the platform's font: 13 points give 11.05 for the intro and 18.85
    // for the title.
    introFont.setPointSizeF(introFont.pointSizeF() * 0.85);
    intro_->setFont(introFont);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    title_->setFont(titleFont);

    login_->setObjectName(QStringLiteral("loginAccount"));
    password_->setObjectName(QStringLiteral("loginPassword"));
    password_->setEchoMode(QLineEdit::Password);
    error_->setObjectName(QStringLiteral("loginError"));
    // The text comes from the session, so markup in it is shown as characters instead of being
    // interpreted.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextTone(error_, TextTone::Error);
    registerButton_->setObjectName(QStringLiteral("loginRegister"));
    // In a dialog an auto-default button can take over Return when focused; with it off here and
    // on the next button, signIn_ stays the default.
    registerButton_->setAutoDefault(false);
    forgotButton_->setObjectName(QStringLiteral("loginForgot"));
    forgotButton_->setAutoDefault(false);
    progress_->setObjectName(QStringLiteral("loginProgress"));
    // An empty range turns the bar into a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);
    signIn_->setObjectName(QStringLiteral("loginButton"));
    signIn_->setDefault(true);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(registerButton_);
    buttons->addWidget(forgotButton_);
    buttons->addWidget(progress_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(signIn_);

    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(20);
    column->addWidget(logo_, 0, Qt::AlignLeft);
    column->addWidget(intro_);
    column->addWidget(title_);
    auto* fields = new QVBoxLayout();
    fields->setSpacing(8);
    fields->addWidget(login_);
    fields->addWidget(password_);
    column->addLayout(fields);
    column->addWidget(error_);
    column->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(form, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    MacSession& session = MacSession::shared();
    connect(&session, &MacSession::busyChanged, this, &MacLoginView::sync);
    connect(&session, &MacSession::errorChanged, this, &MacLoginView::sync);
    connect(login_, &QLineEdit::textChanged, this, &MacLoginView::sync);
    connect(password_, &QLineEdit::textChanged, this, &MacLoginView::sync);
    connect(login_, &QLineEdit::returnPressed, this, &MacLoginView::signIn);
    connect(password_, &QLineEdit::returnPressed, this, &MacLoginView::signIn);
    connect(signIn_, &QPushButton::clicked, this, &MacLoginView::signIn);
    connect(registerButton_, &QPushButton::clicked, this, &MacLoginView::openRegister);
    connect(forgotButton_, &QPushButton::clicked, this, &MacLoginView::openForgot);
    // These calls come after the layouts have given the widgets a parent: sync() uses
    // setVisible(), and a widget shown without a parent would open as a window of its own.
    paintLogo();
    retranslate();
    sync();
}

// The wordmark is one colour, drawn in the text colour of the palette so it follows the appearance.
// The icon engine renders it, so the SVG library is loaded when the sign-in page first shows
// rather than with the client.
void MacLoginView::paintLogo() {
    const QIcon logo(QStringLiteral(":/SkyvaneIDLoginLogo.svg"));
    const qreal ratio = devicePixelRatioF();
    // As wide as the page wants it, as tall as the drawing's proportions make it.
    QPixmap pixmap = logo.pixmap(QSize(kLogoWidth, 4 * kLogoWidth), ratio);
    // Without a rendered drawing the label keeps what it had.
    if (pixmap.isNull())
        return;
    // The pixmap counts device pixels, the label logical ones. At ratio 2 a drawing four times as
    // wide as high comes back as 520 x 130 and gives a label of 260 x 65.
    const QSize size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha of the drawing and replaces its colour, so the fill shows just
    // where the wordmark has ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::WindowText));
    // The painter has to release the pixmap before the label takes it.
    painter.end();
    logo_->setPixmap(pixmap);
    logo_->setFixedSize(size);
}

void MacLoginView::retranslate() {
    intro_->setText(localizedText(QStringLiteral("SkyvaneID可使您在Skyvane和Hangarly中使用同一账号登录")));
    title_->setText(localizedText(QStringLiteral("登录")));
    login_->setPlaceholderText(localizedText(QStringLiteral("账号/邮箱")));
    password_->setPlaceholderText(localizedText(QStringLiteral("密码")));
    registerButton_->setText(localizedLabel(QStringLiteral("注册")));
    forgotButton_->setText(localizedLabel(QStringLiteral("忘记密码")));
    signIn_->setText(localizedLabel(QStringLiteral("登录")));
}

void MacLoginView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        paintLogo();
}

void MacLoginView::sync() {
    const MacSession& session = MacSession::shared();
    // The session's own text, shown as it holds it.
    error_->setVisible(session.error().has_value());
    error_->setText(session.error().value_or(QString()));
    progress_->setVisible(session.busy());
    // An account of spaces counts as empty, while a password of spaces counts as entered because
    // it is not trimmed.
    signIn_->setEnabled(!session.busy() && !login_->text().trimmed().isEmpty() &&
                        !password_->text().isEmpty());
}

void MacLoginView::signIn() {
    // Return in a field does not pass through the button, so its enabled state is checked here
    // too; this stops empty input and a second login while one is running.
    if (!signIn_->isEnabled())
        return;
    // The session trims the account itself and reports the outcome through its own state.
    auto signingIn = MacSession::shared().login(login_->text(), password_->text());
    // A QCoro task starts at once and keeps running when its handle is dropped, so the result need
    // not be awaited.
    Q_UNUSED(signingIn);
}

void MacLoginView::openRegister() {
    // The guarded pointer clears itself when the sheet is destroyed; until then a further request
    // raises the existing sheet instead of stacking another.
    if (register_) {
        register_->raise();
        return;
    }
    auto* view = new MacRegisterView();
    register_ = new MacSheet(view, this);
    register_->setObjectName(QStringLiteral("registerSheet"));
    connect(view, &MacRegisterView::finished, register_.data(), &QDialog::accept);
    // open() returns at once, unlike exec(), so the sheet's end is handled by the connection
    // above.
    register_->open();
}

void MacLoginView::openForgot() {
    if (forgot_) {
        forgot_->raise();
        return;
    }
    auto* view = new MacPasswordFlow(false);
    forgot_ = new MacSheet(view, this);
    forgot_->setObjectName(QStringLiteral("forgotSheet"));
    connect(view, &MacPasswordFlow::finished, forgot_.data(), &QDialog::accept);
    forgot_->open();
}

} // namespace skyvane
