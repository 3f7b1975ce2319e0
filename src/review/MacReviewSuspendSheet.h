#pragma once

#include "review/MacAdminPasswordSheet.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skyvane {

// Suspends a member's uploads for a day, a week or a month with a reason. "继续" asks for the
// staff member's own password in the password sheet on top; the request goes out from there, and
// on success both sheets close.
class MacReviewSuspendSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSheetWidth = 440;

    explicit MacReviewSuspendSheet(qint64 userID, QWidget* parent = nullptr);

    qint64 userID() const { return userID_; }
    // "1d", "1w" or "1m".
    QString duration() const;
    void setDuration(const QString& code);
    QComboBox* durationPicker() const { return duration_; }
    QPlainTextEdit* reasonField() const { return reason_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The password sheet while it is shown.
    MacAdminPasswordSheet* passwordSheet() const { return passwordSheet_; }

    // Presses "继续" when it is enabled.
    void proceed();
    // Form POST "api/admin.php" action "suspend_upload" with the password; closes this sheet on
    // success, throws the server's refusal ("操作失败" without a message) or the request's error.
    QCoro::Task<void> suspendUpload(QString password);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncState();
    void fitReasonHeight();

    qint64 userID_;
    QLabel* title_;
    QLabel* durationLabel_;
    QComboBox* duration_;
    QLabel* reasonLabel_;
    QPlainTextEdit* reason_;
    QPushButton* cancel_;
    QPushButton* continue_;
    QPointer<MacAdminPasswordSheet> passwordSheet_;
};

} // namespace skyvane
