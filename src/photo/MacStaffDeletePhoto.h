#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skyvane {

class MacActionState;

// The sheet in which a staff member deletes any member's photo and gives the reason. Hosts decide
// who may open it (the photo window, the customer-service thread). On success it tells its host
// first, then closes; a failure stays in the sheet as a red line, with the typed reason kept.
class MacStaffDeletePhoto : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSheetWidth = 480;

    MacStaffDeletePhoto(qint64 photoID, std::function<void()> completed, QWidget* parent = nullptr);

    qint64 photoID() const { return photoID_; }
    MacActionState* action() const { return action_; }
    QPlainTextEdit* reasonField() const { return reason_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }

    // Presses "确认删除" when it is enabled.
    void confirm();

    // Escape and "取消" close the sheet, except while the deletion runs.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncState();
    void fitReasonHeight();

    qint64 photoID_;
    std::function<void()> completed_;
    MacActionState* action_;
    QLabel* title_;
    QPlainTextEdit* reason_;
    QPushButton* cancel_;
    QPushButton* confirm_;
    QLabel* message_;
};

} // namespace skyvane
