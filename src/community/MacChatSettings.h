#pragma once

#include "community/DMRecords.h"

#include <QDialog>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace skyvane {

class MacActionState;

// What the chat settings sheet does: mute or unmute, report with a reason, and the two confirmed
// actions, remove friend and block. Each succeeds by closing the sheet (closeRequested); mute and
// block hand the server's copy of the conversation to `update`.
class MacChatSettingsModel : public QObject {
    Q_OBJECT
public:
    using Update = std::function<void(const DMConversation&)>;
    MacChatSettingsModel(DMConversation conversation, Update update, QObject* parent = nullptr);

    const DMConversation& conversation() const { return conversation_; }
    MacActionState* action() const { return action_; }
    const QString& reason() const { return reason_; }
    void setReason(const QString& reason) { reason_ = reason; }
    bool canReport() const { return !reason_.trimmed().isEmpty(); }
    // "delete" or "block" while the confirmation is up.
    const std::optional<QString>& confirm() const { return confirm_; }
    void setConfirm(std::optional<QString> confirm) { confirm_ = std::move(confirm); }

    QCoro::Task<void> togglePush();
    QCoro::Task<void> report();
    // Carries out the confirmed action and clears the confirmation.
    QCoro::Task<void> perform();

Q_SIGNALS:
    void closeRequested();

private:
    DMConversation conversation_;
    Update update_;
    MacActionState* action_;
    QString reason_;
    std::optional<QString> confirm_;
};

// The sheet: window-modal, 460 × 380, Escape closes it.
class MacChatSettings : public QDialog {
    Q_OBJECT
public:
    MacChatSettings(DMConversation conversation, MacChatSettingsModel::Update update, QWidget* parent);
    MacChatSettingsModel* model() const { return model_; }
    QPushButton* muteButton() const { return mute_; }
    QPushButton* reportButton() const { return report_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* blockButton() const { return block_; }
    QLineEdit* reasonField() const { return reason_; }

private:
    void askConfirmation(const QString& action);
    void syncBusy();

    MacChatSettingsModel* model_;
    QPushButton* mute_;
    QLineEdit* reason_;
    QPushButton* report_;
    QPushButton* delete_ = nullptr;
    QPushButton* block_ = nullptr;
    QPushButton* close_;
};

} // namespace skyvane
