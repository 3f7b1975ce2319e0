/*
 * Builds a two-page sheet, with the registration form on page 0 and the legal documents on page 1,
 * over a MacRegisterModel that owns the entered values. Edits go from the fields to the model's
 * setters, and the model's changed() comes back to sync, which redraws the whole form from the
 * model. Buttons start the model's coroutines without waiting for them, so progress and results
 * also arrive through changed(). The avatar preview is the one part that finishes later, when its
 * decoding ends. On success the model's finished() is passed on to the host.
 */
#include "account/MacRegisterView.h"

#include "account/FieldText.h"
#include "account/MacCodeCountdown.h"
#include "account/MacLegalDocuments.h"
#include "account/MacRegisterModel.h"
#include "net/Localization.h"
#include "picture/BoundedImageDecode.h"
#include "ui/MacActionState.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace skyvane {

namespace {
// Side of the square preview in device-independent points; sync asks for a decode at twice this, 2
// * 56 = 112 pixels.
constexpr int kAvatarPreviewSide = 56;
} // namespace

// The input widgets are children of form_, so disabling form_ during a request disables them
// together. termsBack_ starts under this view because its page does not exist yet in the
// initializer list, and moves there below.
MacRegisterView::MacRegisterView(QWidget* parent)
    : QWidget(parent), model_(new MacRegisterModel(this)), stack_(new QStackedWidget(this)),
      form_(new QWidget(stack_)), usernameLabel_(new QLabel(form_)), username_(new QLineEdit(form_)),
      emailLabel_(new QLabel(form_)), email_(new QLineEdit(form_)), sendCode_(new QPushButton(form_)),
      codeLabel_(new QLabel(form_)), code_(new QLineEdit(form_)), passwordLabel_(new QLabel(form_)),
      password_(new QLineEdit(form_)), confirmationLabel_(new QLabel(form_)),
      confirmation_(new QLineEdit(form_)), avatarPreview_(new QLabel(form_)),
      pickAvatar_(new QPushButton(form_)), readTerms_(new QPushButton(form_)), agreed_(new QCheckBox(form_)),
      submit_(new QPushButton(form_)), progress_(new QProgressBar(form_)), termsBack_(new QPushButton(this)) {
    setObjectName(QStringLiteral("registerView"));
    setMinimumSize(500, 440);

    username_->setObjectName(QStringLiteral("registerUsername"));
    email_->setObjectName(QStringLiteral("registerEmail"));
    sendCode_->setObjectName(QStringLiteral("registerSendCode"));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter could then
    // press it. The secondary buttons opt out so that Enter belongs to submit_.
    sendCode_->setAutoDefault(false);
    code_->setObjectName(QStringLiteral("registerCode"));
    password_->setObjectName(QStringLiteral("registerPassword"));
    password_->setEchoMode(QLineEdit::Password);
    confirmation_->setObjectName(QStringLiteral("registerConfirmation"));
    confirmation_->setEchoMode(QLineEdit::Password);
    avatarPreview_->setObjectName(QStringLiteral("registerAvatarPreview"));
    avatarPreview_->setFixedSize(kAvatarPreviewSide, kAvatarPreviewSide);
    // Fits the larger decoded picture into the fixed square.
    avatarPreview_->setScaledContents(true);
    pickAvatar_->setObjectName(QStringLiteral("registerPickAvatar"));
    pickAvatar_->setAutoDefault(false);
    readTerms_->setObjectName(QStringLiteral("registerReadTerms"));
    readTerms_->setFlat(true);
    readTerms_->setAutoDefault(false);
    readTerms_->setCursor(Qt::PointingHandCursor);
    agreed_->setObjectName(QStringLiteral("registerAgreed"));
    submit_->setObjectName(QStringLiteral("registerSubmit"));
    submit_->setDefault(true);
    progress_->setObjectName(QStringLiteral("registerProgress"));
    // An empty range makes the bar a moving busy indicator, as the requests report no percentage
    // here.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);

    auto* avatarRow = new QHBoxLayout();
    avatarRow->addWidget(avatarPreview_, 0, Qt::AlignVCenter);
    avatarRow->addWidget(pickAvatar_, 0, Qt::AlignVCenter);
    avatarRow->addStretch(1);

    auto* rows = new QFormLayout();
    rows->setVerticalSpacing(10);
    rows->addRow(usernameLabel_, username_);
    rows->addRow(emailLabel_, email_);
    rows->addRow(QString(), sendCode_);
    rows->addRow(codeLabel_, code_);
    rows->addRow(passwordLabel_, password_);
    rows->addRow(confirmationLabel_, confirmation_);
    rows->addRow(QString(), avatarRow);

    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(24, 24, 24, 24);
    formLayout->setSpacing(12);
    formLayout->addLayout(rows);
    formLayout->addWidget(readTerms_, 0, Qt::AlignLeft);
    formLayout->addWidget(agreed_);
    formLayout->addWidget(submit_, 0, Qt::AlignLeft);
    formLayout->addWidget(progress_);
    formLayout->addStretch(1);

    // The terms open inside the sheet, like a pushed page, with a way back to the form.
    auto* termsPage = new QWidget(stack_);
    auto* termsLayout = new QVBoxLayout(termsPage);
    termsLayout->setContentsMargins(12, 8, 12, 12);
    termsBack_->setParent(termsPage);
    termsBack_->setObjectName(QStringLiteral("registerTermsBack"));
    termsBack_->setFlat(true);
    termsBack_->setAutoDefault(false);
    termsLayout->addWidget(termsBack_, 0, Qt::AlignLeft);

    // The order sets the indices that showTerms relies on: 0 for the form, 1 for the terms.
    stack_->addWidget(form_);
    stack_->addWidget(termsPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    new ActionAlert(this, model_->action());
    // One slot serves typing, busy changes and the countdown, since the model forwards them all as
    // changed().
    connect(model_, &MacRegisterModel::changed, this, &MacRegisterView::sync);
    connect(model_, &MacRegisterModel::finished, this, &MacRegisterView::finished);
    // textEdited reports typing but not setText, so text written into the fields by code does not
    // come back as an edit.
    connect(username_, &QLineEdit::textEdited, model_, &MacRegisterModel::setUsername);
    connect(email_, &QLineEdit::textEdited, model_, &MacRegisterModel::setEmail);
    connect(code_, &QLineEdit::textEdited, model_, &MacRegisterModel::setCode);
    connect(password_, &QLineEdit::textEdited, model_, &MacRegisterModel::setPassword);
    connect(confirmation_, &QLineEdit::textEdited, model_, &MacRegisterModel::setConfirmation);
    // toggled also fires when sync sets the box, but the model then already holds that value and
    // emits nothing.
    connect(agreed_, &QCheckBox::toggled, model_, &MacRegisterModel::setAgreed);
    connect(sendCode_, &QPushButton::clicked, this, [this] {
        // The model's sendCode does not test this itself, so the check here is what keeps a click
        // from requesting a code during the countdown or without an address.
        if (!model_->canSendCode())
            return;
        // A QCoro task starts at once and runs on after its handle is destroyed, so the handle can
        // be dropped at the end of the click.
        auto sending = model_->sendCode();
        Q_UNUSED(sending);
    });
    connect(pickAvatar_, &QPushButton::clicked, this, [this] {
        auto picking = model_->pickAvatar(this);
        Q_UNUSED(picking);
    });
    connect(submit_, &QPushButton::clicked, this, [this] {
        // submitStep checks only the agreement, the avatar and the passwords; an empty user name,
        // code or flow is stopped here.
        if (!model_->canSubmit())
            return;
        auto submitting = model_->submit();
        Q_UNUSED(submitting);
    });
    connect(readTerms_, &QPushButton::clicked, this, [this] { showTerms(true); });
    connect(termsBack_, &QPushButton::clicked, this, [this] { showTerms(false); });
    retranslate();
    sync();
}

// The documents widget is created on the first visit and reused afterwards. Its pageChanged hides
// termsBack_ while a document is open and shows it again when openKind() is empty.
void MacRegisterView::showTerms(bool shown) {
    if (shown && !terms_) {
        terms_ = new MacLegalDocuments(stack_->widget(1));
        stack_->widget(1)->layout()->addWidget(terms_);
        // One back bar at a time: a document's own leads to the list, the list's to the form.
        connect(terms_, &MacLegalDocuments::pageChanged, termsBack_,
                [this] { termsBack_->setVisible(!terms_->openKind()); });
    }
    stack_->setCurrentIndex(shown ? 1 : 0);
}

void MacRegisterView::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("注册")));
    usernameLabel_->setText(localizedText(QStringLiteral("用户名")));
    username_->setPlaceholderText(localizedText(QStringLiteral("用户名")));
    emailLabel_->setText(localizedText(QStringLiteral("邮箱")));
    email_->setPlaceholderText(localizedText(QStringLiteral("邮箱")));
    codeLabel_->setText(localizedText(QStringLiteral("验证码")));
    code_->setPlaceholderText(localizedText(QStringLiteral("验证码")));
    passwordLabel_->setText(localizedText(QStringLiteral("密码")));
    password_->setPlaceholderText(localizedText(QStringLiteral("密码")));
    confirmationLabel_->setText(localizedText(QStringLiteral("确认密码")));
    confirmation_->setPlaceholderText(localizedText(QStringLiteral("确认密码")));
    pickAvatar_->setText(localizedLabel(QStringLiteral("选择头像")));
    readTerms_->setText(localizedLabel(QStringLiteral("阅读条款")) + QStringLiteral(" ›"));
    agreed_->setText(localizedLabel(QStringLiteral("我已阅读并同意用户协议、隐私政策和上传规范")));
    submit_->setText(localizedLabel(QStringLiteral("注册")));
    termsBack_->setText(QStringLiteral("‹ ") + localizedText(QStringLiteral("注册")));
    // Needed after a language change because the send button's text, which carries the countdown
    // label, is set in sync alone.
    sync();
}

void MacRegisterView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Can run at any time and repeatedly: it reads the model afresh and starts work only when the
// avatar has changed.
void MacRegisterView::sync() {
    const bool busy = model_->action()->busy();
    // The terms page lies outside form_, so a member reading it during a request can still go
    // back.
    form_->setEnabled(!busy);
    showFieldText(username_, model_->username());
    showFieldText(email_, model_->email());
    showFieldText(code_, model_->code());
    showFieldText(password_, model_->password());
    showFieldText(confirmation_, model_->confirmation());
    if (agreed_->isChecked() != model_->agreed())
        agreed_->setChecked(model_->agreed());
    // Set separately from form_, so the address stays locked when the form is enabled again after
    // a code was sent.
    email_->setEnabled(model_->emailEditable());
    sendCode_->setText(model_->countdown()->label());
    sendCode_->setEnabled(model_->canSendCode());

    // No avatar and empty bytes are treated alike: both show no preview.
    const QByteArray avatar = model_->avatar().value_or(QByteArray());
    // Without this comparison each typed letter would decode the picture again. shownAvatar_ is
    // set before the decode is queued, so a sync during the wait does not queue a second one.
    if (avatar != shownAvatar_) {
        shownAvatar_ = avatar;
        // Clears the earlier picture at once, so it is not shown for the new choice while that
        // decodes.
        avatarPreview_->setPixmap(QPixmap());
        // The member's pick is decoded in the picture decoder, away from the window's thread, at
        // the preview's size on a screen of two pixels a point.
        if (!avatar.isEmpty())
            queuePickedPicture(avatar, 2 * kAvatarPreviewSide)
                .then(this, [this, avatar](const DecodedPicture& decoded) {
                    // Picking A and then B may let A's decode finish after B was chosen;
                    // shownAvatar_ is B by then, so A's picture is dropped.
                    if (avatar != shownAvatar_)
                        return;
                    const QImage& image = decoded.image;
                    // A picture that could not be decoded gives a null image, which leaves the
                    // label empty and hidden.
                    avatarPreview_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
                    avatarPreview_->setVisible(!avatarPreview_->pixmap().isNull());
                });
    }
    // Runs before a queued decode delivers, so a fresh pick hides the label here and the callback
    // shows it again.
    avatarPreview_->setVisible(!avatarPreview_->pixmap().isNull());
    submit_->setEnabled(model_->canSubmit());
    progress_->setVisible(busy);
}

} // namespace skyvane
