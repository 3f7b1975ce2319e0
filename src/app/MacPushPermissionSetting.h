#pragma once

#include <QGroupBox>
#include <QPointer>

class QLabel;
class QPushButton;

namespace skyvane {

class MacPushNotifications;

// The section "系统通知": whether the desktop lets this client show notifications, with the way to
// ask for it (or, once refused, to the desktop's settings) and the last registration problem.
class MacPushPermissionSetting : public QGroupBox {
    Q_OBJECT
public:
    explicit MacPushPermissionSetting(MacPushNotifications& push, QWidget* parent = nullptr);

    QPushButton* permissionButton() const { return request_; }
    QPushButton* settingsButton() const { return openSettings_; }
    QLabel* deniedText() const { return denied_; }
    QLabel* messageText() const { return message_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();

    QPointer<MacPushNotifications> push_;
    QLabel* denied_;
    QPushButton* openSettings_;
    QPushButton* request_;
    QLabel* message_;
};

} // namespace skyvane
