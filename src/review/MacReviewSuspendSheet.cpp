/*
 * Collects a duration and a reason for suspending one user's uploads and sends them once a
 * password has been given. proceed() opens the password sheet and hands it a callback; the
 * callback runs suspendUpload(), which reads the fields at that moment, posts them and accepts
 * this dialog on success. syncState() keeps the continue button off while the reason is blank or
 * the password sheet is visible, so it has to run after each edit of the reason and whenever the
 * password sheet opens or finishes.
 */
#include "review/MacReviewSuspendSheet.h"

#include "model/ActionMessageResponse.h"
#include "net/APIRequest.h"
#include "net/Localization.h"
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
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kSuspendSheetPadding = 24;
constexpr int kSuspendSheetSpacing = 18;
constexpr int kSuspendReasonMinLines = 2;
constexpr int kSuspendReasonMaxLines = 5;

// One choice of the duration list: the label is the source text looked up for display, the code is
// the value sent in the form.
struct SuspendDuration {
    const char* label; // UTF-8
    const char* code;
};
constexpr SuspendDuration kSuspendDurations[] = {{"1 天", "1d"}, {"1 周", "1w"}, {"1 个月", "1m"}};

} // namespace

MacReviewSuspendSheet::MacReviewSuspendSheet(qint64 userID, QWidget* parent)
    : QDialog(parent), userID_(userID), title_(new QLabel(this)), durationLabel_(new QLabel(this)),
      duration_(new QComboBox(this)), reasonLabel_(new QLabel(this)), reason_(new QPlainTextEdit(this)),
      cancel_(new QPushButton(this)), continue_(new QPushButton(this)) {
    setObjectName(QStringLiteral("reviewSuspendSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);

    title_->setTextFormat(Qt::PlainText);
    applyTextStyle(title_, TextStyle::Headline, QFont::DemiBold);

    duration_->setObjectName(QStringLiteral("suspendDuration"));
    // The items start without text and carry their code as data. retranslate() fills in the labels
    // by index, so the rows must keep the order of the table.
    for (const SuspendDuration& option : kSuspendDurations)
        duration_->addItem(QString(), QString::fromLatin1(option.code));
    // Has to follow the loop, because setDuration() searches the items that are already there.
    setDuration(QStringLiteral("1w"));
    durationLabel_->setBuddy(duration_);

    reason_->setObjectName(QStringLiteral("suspendReason"));
    reason_->setTabChangesFocus(true);
    reasonLabel_->setBuddy(reason_);
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
        fitReasonHeight();
        syncState();
    });

    cancel_->setObjectName(QStringLiteral("suspendCancel"));
    // A push button in a dialog is auto-default unless told otherwise, and Return in another
    // field, such as the duration box, could then press it.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    continue_->setObjectName(QStringLiteral("suspendContinue"));
    continue_->setAutoDefault(false);
    connect(continue_, &QPushButton::clicked, this, &MacReviewSuspendSheet::proceed);
    // Return makes a new line of the reason; Ctrl+Return presses "继续", Escape cancels (QDialog).
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcut works while the focus is on any child of this dialog, the reason field
        // included. Key_Return is the main key and Key_Enter the one on the keypad, hence two
        // shortcuts.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &MacReviewSuspendSheet::proceed);
    }

    auto* form = new QFormLayout();
    form->addRow(durationLabel_, duration_);
    form->addRow(reasonLabel_, reason_);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(continue_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSuspendSheetPadding, kSuspendSheetPadding, kSuspendSheetPadding,
                               kSuspendSheetPadding);
    layout->setSpacing(kSuspendSheetSpacing);
    layout->addWidget(title_);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // These three need the widgets to exist. The reason starts empty, so syncState() leaves the
    // continue button off at first.
    retranslate();
    fitReasonHeight();
    syncState();
}

QString MacReviewSuspendSheet::duration() const {
    return duration_->currentData().toString();
}

void MacReviewSuspendSheet::setDuration(const QString& code) {
    // findData() gives -1 for a code that is not in the list, and the current choice then stays.
    const int index = duration_->findData(code);
    if (index >= 0)
        duration_->setCurrentIndex(index);
}

void MacReviewSuspendSheet::proceed() {
    // The shortcuts call this without going through the button, so its enabled state is checked
    // here as well. The pointer check prevents a second password sheet for as long as the first
    // one exists.
    if (!continue_->isEnabled() || passwordSheet_)
        return;
    // The callback is kept by another object, so it holds a guarded pointer and returns at once if
    // this dialog is gone when it runs.
    QPointer<MacReviewSuspendSheet> self(this);
    auto* sheet = new MacAdminPasswordSheet(
        localizedText(QStringLiteral("暂停上传")),
        [self](QString password) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto suspending = self->suspendUpload(std::move(password));
            // An exception from suspendUpload() passes through this co_await to whoever awaits the
            // callback.
            co_await std::move(suspending);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    passwordSheet_ = sheet;
    // Not on `destroyed`: when this sheet goes, its children are destroyed after its own members.
    connect(sheet, &QDialog::finished, this, &MacReviewSuspendSheet::syncState);
    sheet->open();
    // Comes after open(), since syncState() looks at whether the password sheet is visible.
    syncState();
}

QCoro::Task<void> MacReviewSuspendSheet::suspendUpload(QString password) {
    // The reason goes out as typed: trimming only decides whether "继续" is enabled.
    FormFields fields{{QStringLiteral("action"), QStringLiteral("suspend_upload")},
                      {QStringLiteral("user_id"), QString::number(userID_)},
                      {QStringLiteral("duration"), duration()},
                      {QStringLiteral("reason"), reason_->toPlainText()},
                      {QStringLiteral("admin_password"), std::move(password)}};
    // After the co_await this dialog may have been deleted, so no member is touched before the
    // pointer is checked. The refusal branch uses only the reply.
    QPointer<MacReviewSuspendSheet> self(this);
    auto posting = postFormRecord<ActionMessageResponse>(
        &APIClient::shared(), QStringLiteral("api/admin.php"), {}, std::move(fields), {});
    const ActionMessageResponse reply = co_await std::move(posting);
    // Leaving by exception skips accept(), so this dialog stays open with the duration and reason
    // still in place.
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (self)
        self->accept();
}

void MacReviewSuspendSheet::syncState() {
    // Being non-null is not enough: with WA_DeleteOnClose the password sheet still exists when
    // `finished` arrives, but it is hidden by then. Testing visibility lets the button come back
    // on at that point.
    const bool asking = !passwordSheet_.isNull() && passwordSheet_->isVisible();
    continue_->setEnabled(!asking && !reason_->toPlainText().trimmed().isEmpty());
}

void MacReviewSuspendSheet::fitReasonHeight() {
    fitPlainTextHeight(reason_, kSuspendReasonMinLines, kSuspendReasonMaxLines);
}

void MacReviewSuspendSheet::retranslate() {
    setWindowTitle(localizedText(QStringLiteral("暂停上传")));
    title_->setText(localizedText(QStringLiteral("暂停上传")));
    durationLabel_->setText(localizedText(QStringLiteral("时长")));
    reasonLabel_->setText(localizedText(QStringLiteral("原因")));
    // Bounded by the table as well as the item count, as the picker is handed out through
    // durationPicker() and could hold more rows.
    for (int i = 0; i < duration_->count() && i < int(std::size(kSuspendDurations)); ++i)
        duration_->setItemText(i, localizedText(QString::fromUtf8(kSuspendDurations[i].label)));
    cancel_->setText(localizedLabel(QStringLiteral("取消")));
    continue_->setText(localizedLabel(QStringLiteral("继续")));
}

void MacReviewSuspendSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
