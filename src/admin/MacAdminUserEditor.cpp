/*
 * Applies one moderation action to one user: suspend, ban, lift either, or change the role. The
 * chosen operation drives the rest of the dialog: which durations are offered, which fields are
 * visible and whether a reason is needed. Continue opens a password sheet whose callback runs
 * submit; that checks the rights, picks the request for the operation and closes the dialog on
 * success. Item data in the boxes holds the untranslated values that the logic compares, so the
 * visible text can change with the language.
 */
#include "admin/MacAdminUserEditor.h"

#include "model/ActionMessageResponse.h"
#include "net/APIRequest.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "review/AdminAPI.h"
#include "review/MacAdminPasswordSheet.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace skyvane {

namespace {

constexpr int kUserEditorPadding = 20;
constexpr int kUserEditorReasonMinLines = 3;
constexpr int kUserEditorReasonMaxLines = 6;

struct UserEditorChoice {
    const char* value;
    const char* label; // UTF-8 key of the lookup
};
// value becomes item data and is compared by name in several methods, so renaming one means
// changing those comparisons too; label is only the translation key.
constexpr UserEditorChoice kUserEditorOperations[] = {{"suspend", "暂停上传"},
                                                      {"unsuspend", "恢复上传"},
                                                      {"ban", "封禁用户"},
                                                      {"unban", "解除封禁"},
                                                      {"role", "更改权限"}};
constexpr UserEditorChoice kUserEditorDurations[] = {
    {"1d", "1 天"}, {"1w", "1 周"}, {"1m", "1 个月"}, {"permanent", "永久"}};
// admin is not among them, so this dialog cannot make a user an administrator; setRole with that
// value changes nothing.
constexpr const char* kUserEditorRoles[] = {"user", "reviewer", "senior_reviewer", "operations"};

QString signedInRole() {
    const auto& user = MacSession::shared().user();
    return user ? user->role : QString();
}

bool takesReason(const QString& operation) {
    return operation == u"suspend" || operation == u"ban";
}

// A value that is not in the list leaves the choice as it was, so setDuration with permanent works
// only once the operation is ban.
void selectComboData(QComboBox* combo, const QString& value) {
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

MacAdminUserEditor::MacAdminUserEditor(AdminUserItem user, QWidget* parent)
    : QDialog(parent), user_(std::move(user)), name_(new QLabel(this)), operationLabel_(new QLabel(this)),
      operation_(new QComboBox(this)), roleLabel_(new QLabel(this)), role_(new QComboBox(this)),
      durationLabel_(new QLabel(this)), duration_(new QComboBox(this)), reasonLabel_(new QLabel(this)),
      reason_(new QPlainTextEdit(this)), close_(new QPushButton(this)), continue_(new QPushButton(this)) {
    setObjectName(QStringLiteral("adminUserEditor"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kEditorWidth, kEditorHeight);

    // QLabel otherwise guesses the format and would render a name containing markup as rich text.
    name_->setTextFormat(Qt::PlainText);
    name_->setText(user_.username);
    applyTextStyle(name_, TextStyle::Title2);

    operation_->setObjectName(QStringLiteral("userOperation"));
    role_->setObjectName(QStringLiteral("userRole"));
    for (const char* value : kUserEditorRoles)
        role_->addItem(QString(), QString::fromLatin1(value));
    duration_->setObjectName(QStringLiteral("userDuration"));
    reason_->setObjectName(QStringLiteral("userReason"));
    reason_->setTabChangesFocus(true);
    operationLabel_->setBuddy(operation_);
    roleLabel_->setBuddy(role_);
    durationLabel_->setBuddy(duration_);
    reasonLabel_->setBuddy(reason_);
    // Operations come before durations, because the durations on offer depend on the operation.
    // The signals are connected further down, so these first choices do not run syncState during
    // setup.
    rebuildOperations();
    selectComboData(operation_, QStringLiteral("suspend"));
    rebuildDurations();
    selectComboData(duration_, QStringLiteral("1w"));

    connect(operation_, &QComboBox::currentIndexChanged, this, [this] {
        rebuildDurations();
        syncState();
    });
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
        fitPlainTextHeight(reason_, kUserEditorReasonMinLines, kUserEditorReasonMaxLines);
        syncState();
    });
    close_->setObjectName(QStringLiteral("userEditorClose"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    continue_->setObjectName(QStringLiteral("userEditorContinue"));
    continue_->setAutoDefault(false);
    connect(continue_, &QPushButton::clicked, this, &MacAdminUserEditor::proceed);

    auto* form = new QFormLayout();
    form->addRow(operationLabel_, operation_);
    form->addRow(roleLabel_, role_);
    form->addRow(durationLabel_, duration_);
    form->addRow(reasonLabel_, reason_);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(close_);
    buttons->addStretch(1);
    buttons->addWidget(continue_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kUserEditorPadding, kUserEditorPadding, kUserEditorPadding,
                               kUserEditorPadding);
    layout->setSpacing(16);
    layout->addWidget(name_);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // A change of role can add or remove an operation while the dialog is open. rebuildOperations
    // blocks the box's signals, so syncState has to be called here.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        rebuildOperations();
        syncState();
    });
    retranslate();
    fitPlainTextHeight(reason_, kUserEditorReasonMinLines, kUserEditorReasonMaxLines);
    syncState();
}

QString MacAdminUserEditor::operation() const {
    return operation_->currentData().toString();
}

void MacAdminUserEditor::setOperation(const QString& value) {
    selectComboData(operation_, value);
}

QString MacAdminUserEditor::duration() const {
    return duration_->currentData().toString();
}

void MacAdminUserEditor::setDuration(const QString& value) {
    selectComboData(duration_, value);
}

QString MacAdminUserEditor::role() const {
    return role_->currentData().toString();
}

void MacAdminUserEditor::setRole(const QString& value) {
    selectComboData(role_, value);
}

// Keeps the chosen operation if it is still offered. If role was selected and the signed-in user
// is no longer admin, the lookup gives -1 and the first entry, suspend, takes over.
void MacAdminUserEditor::rebuildOperations() {
    const QString chosen = operation();
    const bool admin = signedInRole() == u"admin";
    // clear would otherwise signal a change with no operation selected; the durations would be
    // rebuilt without permanent, and a permanent ban being set up would drop to a week.
    const QSignalBlocker blocker(operation_);
    operation_->clear();
    for (const UserEditorChoice& choice : kUserEditorOperations) {
        if (!admin && qstrcmp(choice.value, "role") == 0)
            continue;
        operation_->addItem(localizedText(QString::fromUtf8(choice.label)),
                            QString::fromLatin1(choice.value));
    }
    const int index = operation_->findData(chosen);
    operation_->setCurrentIndex(index >= 0 ? index : 0);
    // The operation has changed with signals blocked, so the durations must be rebuilt by hand.
    if (index < 0)
        rebuildDurations();
}

void MacAdminUserEditor::rebuildDurations() {
    // One duration serves suspend and ban; a choice the new operation does not offer ("永久" when
    // switching to a suspension) falls back to a week rather than going out unseen.
    const QString chosen = duration().isEmpty() ? QStringLiteral("1w") : duration();
    const bool ban = operation() == u"ban";
    const QSignalBlocker blocker(duration_);
    duration_->clear();
    for (const UserEditorChoice& choice : kUserEditorDurations) {
        if (!ban && qstrcmp(choice.value, "permanent") == 0)
            continue;
        duration_->addItem(localizedText(QString::fromUtf8(choice.label)), QString::fromLatin1(choice.value));
    }
    // From a permanent ban to a suspension the list is 1d, 1w, 1m, the lookup gives -1 and 1w is
    // chosen; with 1m the choice is kept.
    const int index = duration_->findData(chosen);
    duration_->setCurrentIndex(index >= 0 ? index : duration_->findData(QStringLiteral("1w")));
}

void MacAdminUserEditor::syncState() {
    const QString op = operation();
    const bool reasoned = takesReason(op);
    roleLabel_->setVisible(op == u"role");
    role_->setVisible(op == u"role");
    durationLabel_->setVisible(reasoned);
    duration_->setVisible(reasoned);
    reasonLabel_->setVisible(reasoned);
    reason_->setVisible(reasoned);
    // A finished sheet is hidden but may not be deleted yet, so testing the pointer alone would
    // keep Continue disabled after a cancel.
    const bool asking = !passwordSheet_.isNull() && passwordSheet_->isVisible();
    // A reason made only of blanks trims to nothing and leaves Continue disabled; unban, unsuspend
    // and role need none.
    continue_->setEnabled(!asking && (!reasoned || !reason_->toPlainText().trimmed().isEmpty()));
}

// Continue's enabled state carries the reason rule from syncState, so testing it applies that rule
// here too. The pointer test prevents a second sheet until the first has been deleted.
void MacAdminUserEditor::proceed() {
    if (!continue_->isEnabled() || passwordSheet_)
        return;
    QPointer<MacAdminUserEditor> self(this);
    auto* sheet = new MacAdminPasswordSheet(
        localizedText(QStringLiteral("确认管理操作")),
        [self](QString password) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto submitting = self->submit(std::move(password));
            co_await std::move(submitting);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    passwordSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, &MacAdminUserEditor::syncState);
    sheet->open();
    // open returns at once with the sheet visible, so this call disables Continue while it is up.
    syncState();
}

// Each branch reads the fields before it suspends; after an await only self may be used to reach
// the dialog. Failures are thrown and pass through the callback to the sheet.
QCoro::Task<void> MacAdminUserEditor::submit(QString password) {
    const QString role = signedInRole();
    // Checked on confirming because the session may have changed since the dialog opened. Changing
    // a role needs admin on top of users.write.
    if (!MacSession::shared().signedIn() || !canAccessModule(QStringLiteral("users.write"), role))
        throw APIError::unauthorized();
    const QString op = operation();
    if (op == u"role" && role != u"admin")
        throw APIError::unauthorized();
    QPointer<MacAdminUserEditor> self(this);
    const QString userID = QString::number(user_.id);
    ActionMessageResponse reply;
    // Reasons go out as typed (trimming only decides whether "继续" is enabled); the request
    // routine percent-encodes every field.
    if (op == u"ban" || op == u"suspend") {
        const bool ban = op == u"ban";
        // Ban and suspension share an endpoint but not their field names. Suspending user 42 for a
        // week sends suspend_upload, user_id 42 and duration 1w; a ban sends ban_user and
        // ban_duration.
        FormFields fields{
            {QStringLiteral("action"), ban ? QStringLiteral("ban_user") : QStringLiteral("suspend_upload")},
            {QStringLiteral("user_id"), userID},
            {ban ? QStringLiteral("ban_duration") : QStringLiteral("duration"), duration()},
            {ban ? QStringLiteral("ban_reason") : QStringLiteral("reason"), reason_->toPlainText()},
            {QStringLiteral("admin_password"), std::move(password)}};
        auto posting = postFormRecord<ActionMessageResponse>(
            &APIClient::shared(), QStringLiteral("api/admin.php"), {}, std::move(fields), {});
        reply = co_await std::move(posting);
    } else if (op == u"unban") {
        auto posting = AdminAPI::unbanUser(user_.id);
        reply = co_await std::move(posting);
    } else if (op == u"unsuspend") {
        auto posting = AdminAPI::unsuspendUpload(user_.id);
        reply = co_await std::move(posting);
    } else {
        // this-> is needed because the local role, that of the signed-in user, hides the method
        // that returns the chosen one.
        auto posting = AdminAPI::changeRole(user_.id, this->role(), std::move(password));
        reply = co_await std::move(posting);
    }
    // A refusal leaves the dialog open with its fields as they were.
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (self)
        self->accept();
}

// Texts are replaced in place instead of refilling the boxes, so the current choices stay.
void MacAdminUserEditor::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("管理")));
    operationLabel_->setText(localizedText(QStringLiteral("操作")));
    roleLabel_->setText(localizedText(QStringLiteral("权限")));
    durationLabel_->setText(localizedText(QStringLiteral("时长")));
    reasonLabel_->setText(localizedText(QStringLiteral("原因")));
    for (int i = 0; i < role_->count(); ++i)
        role_->setItemText(i, roleDisplayName(role_->itemData(i).toString()));
    // Items are matched by data, not by position, because the box has fewer entries than the table
    // when role is left out.
    for (int i = 0; i < operation_->count(); ++i)
        for (const UserEditorChoice& choice : kUserEditorOperations)
            if (operation_->itemData(i).toString() == QLatin1String(choice.value))
                operation_->setItemText(i, localizedText(QString::fromUtf8(choice.label)));
    for (int i = 0; i < duration_->count(); ++i)
        for (const UserEditorChoice& choice : kUserEditorDurations)
            if (duration_->itemData(i).toString() == QLatin1String(choice.value))
                duration_->setItemText(i, localizedText(QString::fromUtf8(choice.label)));
    close_->setText(localizedLabel(QStringLiteral("关闭")));
    continue_->setText(localizedLabel(QStringLiteral("继续")));
}

void MacAdminUserEditor::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
