/*
 * Shows the steps of deleting an account as a stack of pages, one for each case of the model, and
 * keeps no step of its own. Edits and clicks go to the model; its changed signal runs sync(),
 * which sets the page on show, texts, enabled states and dialogs from the model again. Two
 * confirmation boxes follow the model's confirmEmail and confirmDelete flags. Showing and hiding
 * the page is reported to the model, and its closeRequested signal makes the page leave the
 * navigation stack.
 */
#include "account/MacAccountDeletion.h"

#include "account/AppleIdentityProvider.h"
#include "account/MacAccountDeletionModel.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The labels built from this array are filled again by index on a language change, so the
// constructor and retranslate() must both walk it in this order.
const char* const kDeletionLossItems[] = {"已上传的照片及审核记录", "评论、点赞、消息等个人数据",
                                          "头像、头像框与个人资料"};
const char kDeletionHeadline[] = "注销后，您的账号将被永久删除，且无法恢复：";

// Adds one page to the stack and hands its empty row layout back through `rows`. The object name
// is what shownCase() reports, and the order of the calls fixes the page's index.
QWidget* deletionRowPage(QStackedWidget* stack, const QString& name, QVBoxLayout** rows) {
    auto* page = new QWidget(stack);
    page->setObjectName(name);
    *rows = new QVBoxLayout(page);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(10);
    stack->addWidget(page);
    return page;
}

// setText() puts the cursor at the end. Since sync() runs after model changes, writing an
// unchanged text back would throw the cursor out of place while the member edits the middle of it.
void showDeletionField(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// The widgets in the initializer list start without a parent; adding them to the layouts below
// puts them under this page, which then owns them.
MacAccountDeletion::MacAccountDeletion(QWidget* parent)
    : QWidget(parent), model_(new MacAccountDeletionModel(this)), title_(new QLabel),
      rows_(new QStackedWidget), locked_(makeStyledLabel(QString(), TextStyle::Body)),
      finalHeadline_(makeStyledLabel(QString(), TextStyle::Headline)), delete_(new QPushButton),
      codePrompt_(makeStyledLabel(QString(), TextStyle::Body)), code_(new QLineEdit),
      verify_(new QPushButton), resend_(new QPushButton),
      applePrompt_(makeStyledLabel(QString(), TextStyle::Body)), apple_(new QPushButton),
      appleUnavailable_(makeStyledLabel(QString(), TextStyle::Footnote)), password_(new QLineEdit),
      authenticate_(new QPushButton), progress_(new QProgressBar) {
    setObjectName(QStringLiteral("accountDeletion"));

    QVBoxLayout* rows = nullptr;
    // The five pages must be added in the order of the model's Case values, because sync() uses
    // the value as the stack index. A case added or moved there needs the same change here.
    deletionRowPage(rows_, QStringLiteral("locked"), &rows);
    locked_->setObjectName(QStringLiteral("deletionLockedText"));
    locked_->setWordWrap(true);
    rows->addWidget(locked_);
    rows->addStretch(1);

    deletionRowPage(rows_, QStringLiteral("final"), &rows);
    finalHeadline_->setWordWrap(true);
    rows->addWidget(finalHeadline_);
    for (const char* item : kDeletionLossItems) {
        QLabel* label = makeStyledLabel(QString::fromUtf8(item), TextStyle::Body);
        finalItems_.append(label);
        rows->addWidget(label);
    }
    delete_->setObjectName(QStringLiteral("deletionConfirm"));
    // In a dialog, Enter can press an auto-default button; turning that off leaves this one to a
    // deliberate click.
    delete_->setAutoDefault(false);
    applyDestructiveTone(delete_);
    rows->addWidget(delete_, 0, Qt::AlignLeft);
    rows->addStretch(1);

    deletionRowPage(rows_, QStringLiteral("code"), &rows);
    codePrompt_->setObjectName(QStringLiteral("deletionCodePrompt"));
    codePrompt_->setWordWrap(true);
    code_->setObjectName(QStringLiteral("deletionCode"));
    // These are hints to input methods and on-screen keyboards, not a filter: the field still
    // accepts letters, and the text goes to the model as typed.
    code_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    verify_->setObjectName(QStringLiteral("deletionVerify"));
    resend_->setObjectName(QStringLiteral("deletionResend"));
    resend_->setAutoDefault(false);
    auto* codeButtons = new QHBoxLayout();
    codeButtons->addWidget(verify_);
    codeButtons->addWidget(resend_);
    codeButtons->addStretch(1);
    rows->addWidget(codePrompt_);
    rows->addWidget(code_);
    rows->addLayout(codeButtons);
    rows->addStretch(1);

    deletionRowPage(rows_, QStringLiteral("apple"), &rows);
    applePrompt_->setWordWrap(true);
    apple_->setObjectName(QStringLiteral("deletionApple"));
    apple_->setFixedHeight(38);
    apple_->setMinimumWidth(220);
    appleUnavailable_->setObjectName(QStringLiteral("deletionAppleUnavailable"));
    applyTextTone(appleUnavailable_, TextTone::Secondary);
    rows->addWidget(applePrompt_);
    rows->addWidget(apple_, 0, Qt::AlignLeft);
    rows->addWidget(appleUnavailable_);
    rows->addStretch(1);

    deletionRowPage(rows_, QStringLiteral("password"), &rows);
    password_->setObjectName(QStringLiteral("deletionPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    authenticate_->setObjectName(QStringLiteral("deletionAuthenticate"));
    rows->addWidget(password_);
    rows->addWidget(authenticate_, 0, Qt::AlignLeft);
    rows->addStretch(1);

    progress_->setObjectName(QStringLiteral("deletionProgress"));
    // An equal minimum and maximum turn the bar into a busy indicator, as the requests report no
    // progress to this page.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("deletionForm"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(16, 16, 16, 16);
    groupLayout->addWidget(rows_);
    groupLayout->addWidget(progress_, 0, Qt::AlignLeft);

    applyTextStyle(title_, TextStyle::Title3, QFont::DemiBold);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(title_);
    layout->addWidget(group);
    layout->addStretch(1);

    new ActionAlert(this, model_->action());
    connect(model_, &MacAccountDeletionModel::changed, this, &MacAccountDeletion::sync);
    connect(model_, &MacAccountDeletionModel::closeRequested, this, &MacAccountDeletion::close);
    // textEdited fires for the member's typing but not for setText(), so the texts sync() writes
    // into the fields do not come back to the model as edits.
    connect(password_, &QLineEdit::textEdited, model_, &MacAccountDeletionModel::setPassword);
    connect(code_, &QLineEdit::textEdited, model_, &MacAccountDeletionModel::setCode);
    // Shared by the button and the Enter key. Enter in the field does not depend on the button
    // being enabled, so the condition is tested again here.
    const auto authenticate = [this] {
        if (!model_->canAuthenticate())
            return;
        // The result is not awaited; the page learns the outcome from the model's signals and
        // state.
        auto checking = model_->authenticate();
        Q_UNUSED(checking);
    };
    connect(authenticate_, &QPushButton::clicked, this, authenticate);
    connect(password_, &QLineEdit::returnPressed, this, authenticate);
    // Built like the password step: Enter in the code field could otherwise start a check while
    // the verify button is disabled.
    const auto verify = [this] {
        if (!model_->canVerify())
            return;
        auto checking = model_->verifyCode();
        Q_UNUSED(checking);
    };
    connect(verify_, &QPushButton::clicked, this, verify);
    connect(code_, &QLineEdit::returnPressed, this, verify);
    connect(resend_, &QPushButton::clicked, this, [this] {
        if (!model_->canResend())
            return;
        auto sending = model_->sendCode();
        Q_UNUSED(sending);
    });
    connect(apple_, &QPushButton::clicked, this, [this] {
        if (!model_->appleProvider().available())
            return;
        auto signing = model_->signInWithApple();
        Q_UNUSED(signing);
    });
    // This click only raises the flag. syncDialogs() opens the final box for it, and
    // confirmDeletion() is called from that box's handler.
    connect(delete_, &QPushButton::clicked, this, [this] { model_->setConfirmDelete(true); });
    // Fills in the texts left empty above and, through the sync() at its end, brings the new page
    // to the model's present case.
    retranslate();
}

QString MacAccountDeletion::shownCase() const {
    // Reads the name given to the page in deletionRowPage(), so renaming a page changes what
    // callers get.
    return rows_->currentWidget()->objectName();
}

void MacAccountDeletion::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("注销账号")));
    title_->setText(localizedText(QStringLiteral("注销账号")));
    finalHeadline_->setText(localizedText(QString::fromUtf8(kDeletionHeadline)));
    for (qsizetype i = 0; i < finalItems_.size(); ++i)
        finalItems_[i]->setText(localizedText(QString::fromUtf8(kDeletionLossItems[i])));
    delete_->setText(localizedLabel(QStringLiteral("确认永久注销")));
    code_->setPlaceholderText(localizedText(QStringLiteral("验证码")));
    verify_->setText(localizedLabel(QStringLiteral("验证")));
    resend_->setText(localizedLabel(QStringLiteral("重新发送验证码")));
    applePrompt_->setText(localizedText(QStringLiteral("请使用 Apple 登录验证身份")));
    apple_->setText(localizedLabel(QStringLiteral("通过 Apple 继续")));
    appleUnavailable_->setText(localizedText(QStringLiteral("此设备不支持 Apple 登录")));
    password_->setPlaceholderText(localizedText(QStringLiteral("账号密码")));
    authenticate_->setText(localizedLabel(QStringLiteral("验证身份")));
    // The locked text, the code prompt and the availability of each step are set in sync(), so a
    // language change has to run it too.
    sync();
}

// Can run any number of times, as it derives everything from the model. Pages not on show get an
// Ignored size policy, which the stack leaves out of its size hint; without that, the short
// password page would be as tall as the final one.
void MacAccountDeletion::sync() {
    const MacAccountDeletionModel::Case shown = model_->currentCase();
    rows_->setCurrentIndex(int(shown));
    // The form is as tall as the rows on show, not as the tallest case.
    for (int i = 0; i < rows_->count(); ++i)
        rows_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                        i == int(shown) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    locked_->setText(model_->lockedText());
    codePrompt_->setText(localizedFormat(QStringLiteral("请输入发送到 %@ 的 4 位验证码"), model_->email()));
    showDeletionField(code_, model_->code());
    showDeletionField(password_, model_->password());
    const bool busy = model_->action()->busy();
    verify_->setEnabled(model_->canVerify());
    resend_->setEnabled(model_->canResend());
    authenticate_->setEnabled(model_->canAuthenticate());
    // Asked anew on each sync, so a provider whose availability changed is reflected here: the
    // button is enabled or the notice shown, not both.
    const bool appleAvailable = model_->appleProvider().available();
    apple_->setEnabled(appleAvailable);
    appleUnavailable_->setVisible(!appleAvailable);
    // Disabling the stack blocks the fields and buttons of every case while a request runs. The
    // buttons keep their own enabled states underneath, which count again once the stack is
    // enabled.
    rows_->setEnabled(!busy);
    progress_->setVisible(busy);
    syncDialogs();
}

// Compares each flag with its box: flag set and no box opens one, flag cleared and a box present
// closes it, and other pairs do nothing. Repeated syncs therefore do not pile up boxes.
void MacAccountDeletion::syncDialogs() {
    if (model_->confirmEmail() && !emailDialog_) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, localizedText(QStringLiteral("确认继续注销？")),
                            localizedText(QStringLiteral("确认继续注销？")), QMessageBox::NoButton, this);
        // The title is also the text: not every window manager shows a dialog's title.
        setPlainInformativeText(
            box, localizedFormat(QStringLiteral("我们将向 %@ 发送 4 位验证码，用于确认注销操作。"),
                                 model_->email()));
        box->setObjectName(QStringLiteral("deletionEmailDialog"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        // The box deletes itself after closing, which also clears the QPointer to it; only then
        // can a later request open a new one.
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* proceed =
            box->addButton(localizedLabel(QStringLiteral("继续")), QMessageBox::DestructiveRole);
        proceed->setObjectName(QStringLiteral("deletionEmailContinue"));
        QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("deletionEmailCancel"));
        // Enter goes to cancel, so going on with the deletion takes a deliberate choice.
        box->setDefaultButton(cancel);
        // Three endings are told apart: continuing sends the code, the cancel button cancels, and
        // a box that ended with neither button is reported as dismissed.
        connect(box, &QMessageBox::finished, this, [this, box, proceed, cancel] {
            if (box->clickedButton() == proceed) {
                auto sending = model_->sendCode();
                Q_UNUSED(sending);
            } else if (box->clickedButton() == cancel) {
                model_->cancelEmailConfirmation();
            } else {
                model_->dismissEmailConfirmation();
            }
        });
        // Stored before open(), so a sync that runs from here on finds the box and does not build
        // a second.
        emailDialog_ = box;
        box->open();
    } else if (!model_->confirmEmail() && emailDialog_) {
        emailDialog_->close();
    }
    if (model_->confirmDelete() && !deleteDialog_) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, localizedText(QStringLiteral("确认永久注销")),
                            localizedText(QStringLiteral("确认永久注销")), QMessageBox::NoButton, this);
        box->setInformativeText(localizedText(QString::fromUtf8(kDeletionHeadline)));
        box->setObjectName(QStringLiteral("deletionFinalDialog"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* confirm =
            box->addButton(localizedLabel(QStringLiteral("确认永久注销")), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("deletionFinalConfirm"));
        QPushButton* cancel = box->addButton(localizedLabel(QStringLiteral("取消")), QMessageBox::RejectRole);
        box->setDefaultButton(cancel);
        // Any ending but the confirm button clears the flag. If it stayed set, the next sync after
        // the box is gone would open the question again.
        connect(box, &QMessageBox::finished, this, [this, box, confirm] {
            if (box->clickedButton() == confirm) {
                auto deleting = model_->confirmDeletion();
                Q_UNUSED(deleting);
            } else {
                model_->setConfirmDelete(false);
            }
        });
        deleteDialog_ = box;
        box->open();
    } else if (!model_->confirmDelete() && deleteDialog_) {
        deleteDialog_->close();
    }
}

// Hides QWidget::close(): here it means leaving the navigation stack, not closing a window. The
// latch lets a repeated request pass without effect, so closed() is emitted once and at most one
// step back is taken.
void MacAccountDeletion::close() {
    if (closing_)
        return;
    closing_ = true;
    Q_EMIT closed();
    // Left from the event loop: the request may come from inside one of this page's own steps.
    QTimer::singleShot(0, this, [this] {
        // Looked up when the timer fires, since the stack may have changed by then. If another
        // page is on top, back() would remove that one instead. With this page as the timer's
        // context, nothing runs if it is destroyed first.
        MacNavigationStack* stack = MacNavigationStack::enclosing(this);
        if (stack && stack->currentPage() == this)
            stack->back();
    });
}

void MacAccountDeletion::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Spontaneous events come from the window system, such as restoring a minimized window. They are
// left out so that the model hears of an appearance only when the application itself shows the
// page.
void MacAccountDeletion::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        model_->appear();
}

// The counterpart of showEvent(): minimizing the window does not count as leaving the page, so a
// member can switch to their mail for the code without the model being told the page disappeared.
void MacAccountDeletion::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        model_->disappear();
}

} // namespace skyvane
