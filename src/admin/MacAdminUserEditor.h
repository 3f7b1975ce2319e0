#pragma once

#include "review/AdminRecords.h"

#include <QDialog>
#include <QPointer>

#include "review/MacAdminPasswordSheet.h"
#include <QString>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skyvane {

// Suspends or restores one account's uploads, bans or unbans it, or (administrators only) changes
// its role. Every operation is confirmed with the staff member's own password, which goes out
// only with the operations that change what the account may do for a time or for good.
class MacAdminUserEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEditorWidth = 500;
    static constexpr int kEditorHeight = 430;

    explicit MacAdminUserEditor(AdminUserItem user, QWidget* parent = nullptr);

    const AdminUserItem& user() const { return user_; }
    QString operation() const;
    void setOperation(const QString& value);
    QString duration() const;
    void setDuration(const QString& value);
    QString role() const;
    void setRole(const QString& value);

    QComboBox* operationPicker() const { return operation_; }
    QComboBox* durationPicker() const { return duration_; }
    QComboBox* rolePicker() const { return role_; }
    QPlainTextEdit* reasonField() const { return reason_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* closeButton() const { return close_; }
    MacAdminPasswordSheet* passwordSheet() const { return passwordSheet_; }

    // "继续": asks for the password, then submits.
    void proceed();
    // Sends the chosen operation with the typed password and closes the editor on success; throws
    // the unauthorized error for staff who may not do it, the server's refusal ("操作失败" without
    // a message) or the request's error.
    QCoro::Task<void> submit(QString password);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildOperations();
    void rebuildDurations();
    void syncState();
    void retranslate();

    AdminUserItem user_;
    QLabel* name_;
    QLabel* operationLabel_;
    QComboBox* operation_;
    QLabel* roleLabel_;
    QComboBox* role_;
    QLabel* durationLabel_;
    QComboBox* duration_;
    QLabel* reasonLabel_;
    QPlainTextEdit* reason_;
    QPushButton* close_;
    QPushButton* continue_;
    QPointer<MacAdminPasswordSheet> passwordSheet_;
};

} // namespace skyvane
