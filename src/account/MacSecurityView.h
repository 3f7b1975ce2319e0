#pragma once

#include "account/SecurityRecords.h"
#include "ui/KeyedLoad.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace skyvane {

class MacActionState;
class MacProfilePrivacy;

// The page "登录与安全" of the signed-in member: the password change, the privacy switches, the
// devices signed in to the account with a sign-out for each, and the way to delete the account.
class MacSecurityView : public QWidget {
    Q_OBJECT
public:
    explicit MacSecurityView(QWidget* parent = nullptr);

    MacActionState* action() const { return action_; }
    MacProfilePrivacy* privacySection() const { return privacy_; }
    const QList<MacLoginDevice>& devices() const { return devices_; }
    const std::optional<MacLoginDevice>& revoking() const { return revoking_; }

    // "刷新": loads the list again now.
    void refresh();
    // A row's "退出登录": asks before signing the device out.
    void askToRevoke(const MacLoginDevice& device);
    // The dialog closed without its button.
    void cancelRevoke();
    // The dialog's "退出登录"; returns when the step is over and never throws.
    QCoro::Task<void> revoke();

Q_SIGNALS:
    void devicesChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Reads the list and stores it while `stillWanted` holds for the member it started for.
    QCoro::Task<void> loadDevices(CancellationToken token, std::function<bool()> stillWanted);
    QCoro::Task<void> revokeStep(MacLoginDevice device, qint64 member);
    void memberChanged();
    void retranslate();
    void rebuildRows();
    void syncDialog();

    MacActionState* action_;
    KeyedLoad* load_;
    MacProfilePrivacy* privacy_;
    QList<MacLoginDevice> devices_;
    std::optional<MacLoginDevice> revoking_;
    std::optional<qint64> listedMember_;
    QWidget* title_;
    QWidget* passwordLink_;
    QWidget* deletionLink_;
    QWidget* devicesBox_;
    QVBoxLayout* deviceRows_;
    QPushButton* refresh_;
    QPointer<QMessageBox> dialog_;
};

} // namespace skyvane
