#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace skyvane {

class MacActionState;

// Asks a staff member for their own account password before a sensitive staff action goes out.
// The caller's `submit` sends the action with the password; the sheet closes when it succeeds and
// shows its error in red otherwise. The typed password never outlives an attempt: the field is
// emptied when "确认" takes it, on "取消" and whenever the sheet closes.
class MacAdminPasswordSheet : public QDialog {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<void>(QString password)>;
    static constexpr int kSheetWidth = 440;

    MacAdminPasswordSheet(QString title, Submit submit, QWidget* parent = nullptr);

    MacActionState* action() const { return action_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }
    QProgressBar* progress() const { return progress_; }

    // Presses "确认" when it is enabled: the password exactly as typed, spaces included.
    void confirm();
    // "取消", Escape and closing: not while a submission runs.
    void reject() override;
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void syncState();

    QString title_;
    Submit submit_;
    MacActionState* action_;
    QLabel* titleLabel_;
    QLineEdit* password_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QPushButton* confirm_;
    QLabel* message_;
};

} // namespace skyvane
