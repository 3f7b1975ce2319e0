/*
 * Lets the member mute, report, unfriend or block from one dialog. Each button leads to a
 * coroutine of the settings model, which sends its request through the shared action state; that
 * state's busy signal greys out the controls meanwhile. On success the model passes on the updated
 * conversation, where the request returns one, and then asks the dialog to close. Unfriending and
 * blocking first store the wanted action in the model and wait for a confirmation box, whose
 * answer either performs or clears it.
 */
#include "community/MacChatSettings.h"

#include "community/DMEndpoints.h"
#include "net/Localization.h"
#include "ui/MacActionState.h"
#include "ui/MacTextTone.h"
#include "ui/WindowFit.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

MacChatSettingsModel::MacChatSettingsModel(DMConversation conversation, Update update, QObject* parent)
    : QObject(parent), conversation_(std::move(conversation)), update_(std::move(update)),
      action_(new MacActionState(this)) {}

QCoro::Task<void> MacChatSettingsModel::togglePush() {
    QPointer<MacChatSettingsModel> self(this);
    const qint64 id = conversation_.id;
    // The state to ask for, not the present one: with pushMuted false this sends true.
    const bool muted = !conversation_.pushMuted;
    auto running = action_->run([self, id, muted]() -> QCoro::Task<void> {
        auto saving = updateDMChatSettings(id, muted);
        const DMConversation updated = co_await std::move(saving);
        if (!self)
            co_return;
        // The update goes out before the close signal, because closing deletes the dialog and this
        // model with it. If the request throws, neither step runs and the dialog stays open.
        if (self->update_)
            self->update_(updated);
        Q_EMIT self->closeRequested();
    });
    co_await std::move(running);
}

QCoro::Task<void> MacChatSettingsModel::report() {
    if (!canReport())
        co_return;
    QPointer<MacChatSettingsModel> self(this);
    const qint64 peerID = conversation_.peer.id;
    // The id and the reason are copied before the request starts, so the coroutine needs the model
    // again only for the close signal, and tests self before that.
    const QString reason = reason_;
    auto running = action_->run([self, peerID, reason]() -> QCoro::Task<void> {
        auto reporting = reportDMUser(peerID, reason);
        co_await std::move(reporting);
        if (self)
            Q_EMIT self->closeRequested();
    });
    co_await std::move(running);
}

QCoro::Task<void> MacChatSettingsModel::perform() {
    // Takes the pending action and clears it in one step, before anything suspends. A second call
    // then finds nothing to do, and so does the box's rejected handler.
    const std::optional<QString> confirmed = std::exchange(confirm_, std::nullopt);
    if (!confirmed)
        co_return;
    QPointer<MacChatSettingsModel> self(this);
    const qint64 id = conversation_.id;
    // Only "delete" is compared; whatever else was stored takes the blocking branch, so a third
    // action would need a test of its own.
    const bool deleting = *confirmed == u"delete";
    auto running = action_->run([self, id, deleting]() -> QCoro::Task<void> {
        if (deleting) {
            auto removing = deleteDMFriend(id);
            co_await std::move(removing);
            if (self)
                Q_EMIT self->closeRequested();
            co_return;
        }
        auto blocking = blockDMUser(id);
        const DMConversation updated = co_await std::move(blocking);
        if (!self)
            co_return;
        if (self->update_)
            self->update_(updated);
        Q_EMIT self->closeRequested();
    });
    co_await std::move(running);
}

MacChatSettings::MacChatSettings(DMConversation conversation, MacChatSettingsModel::Update update,
                                 QWidget* parent)
    : QDialog(parent), model_(new MacChatSettingsModel(std::move(conversation), std::move(update), this)),
      mute_(new QPushButton(this)), reason_(new QLineEdit(this)), report_(new QPushButton(this)),
      close_(new QPushButton(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localizedText(QStringLiteral("聊天设置")));
    resize(460, 380);
    fitWindowToScreen(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    // Read back from the model, since the `conversation` parameter was moved into it above.
    const DMConversation& current = model_->conversation();
    // Set once and not refreshed: a successful toggle closes the dialog, so the text cannot fall
    // behind.
    mute_->setText(
        localizedText(current.pushMuted ? QStringLiteral("开启消息通知") : QStringLiteral("消息免打扰")));
    layout->addWidget(mute_);
    reason_->setPlaceholderText(localizedText(QStringLiteral("举报原因")));
    layout->addWidget(reason_);
    report_->setText(localizedText(QStringLiteral("举报用户")));
    // The reason field starts empty, and syncBusy() first runs when its text or the busy state
    // changes.
    report_->setEnabled(false);
    layout->addWidget(report_);
    if (current.isFriend) {
        delete_ = new QPushButton(localizedText(QStringLiteral("删除好友")), this);
        applyDestructiveTone(delete_);
        layout->addWidget(delete_);
        connect(delete_, &QPushButton::clicked, this, [this] { askConfirmation(QStringLiteral("delete")); });
    }
    if (current.canBlock) {
        block_ = new QPushButton(localizedText(QStringLiteral("拉黑")), this);
        applyDestructiveTone(block_);
        layout->addWidget(block_);
        connect(block_, &QPushButton::clicked, this, [this] { askConfirmation(QStringLiteral("block")); });
    }
    layout->addStretch(1);
    close_->setText(localizedText(QStringLiteral("关闭")));
    layout->addWidget(close_, 0, Qt::AlignRight);

    new ActionAlert(this, model_->action());
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(mute_, &QPushButton::clicked, this, [this] { auto saving = model_->togglePush(); });
    connect(reason_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The model gets the text first, so that canReport() in syncBusy() is asked about the new
        // reason and not the previous one.
        model_->setReason(text);
        syncBusy();
    });
    connect(report_, &QPushButton::clicked, this, [this] { auto reporting = model_->report(); });
    connect(model_, &MacChatSettingsModel::closeRequested, this, &QDialog::accept);
    connect(model_->action(), &MacActionState::busyChanged, this, &MacChatSettings::syncBusy);
}

// The close button is left out, so the dialog can go away while a request runs; the QPointer tests
// in the model's actions cover that case. delete_ and block_ are tested because the constructor
// creates them only for a friend or a peer who can be blocked.
void MacChatSettings::syncBusy() {
    const bool busy = model_->action()->busy();
    for (QWidget* widget : {static_cast<QWidget*>(mute_), static_cast<QWidget*>(reason_)})
        widget->setEnabled(!busy);
    report_->setEnabled(!busy && model_->canReport());
    if (delete_)
        delete_->setEnabled(!busy);
    if (block_)
        block_->setEnabled(!busy);
}

void MacChatSettings::askConfirmation(const QString& action) {
    model_->setConfirm(action);
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("chatSettingsConfirmation"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(localizedText(QStringLiteral("确认操作？")));
    QPushButton* confirm =
        box->addButton(localizedText(QStringLiteral("确定")), QMessageBox::DestructiveRole);
    applyDestructiveTone(confirm);
    box->addButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button == confirm)
            auto performing = model_->perform();
        else
            model_->setConfirm(std::nullopt);
    });
    // Covers a box that goes away without a button click. After a click the pending action is
    // already empty, taken by perform() or cleared by the other branch, so this changes nothing.
    connect(box, &QDialog::rejected, this, [this] {
        if (model_->confirm())
            model_->setConfirm(std::nullopt);
    });
    // open() returns at once instead of waiting for an answer, so the outcome arrives only through
    // the two connections above.
    box->open();
}

} // namespace skyvane
