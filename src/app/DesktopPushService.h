#pragma once

#include "app/PushService.h"

namespace skyvane {

// The Linux desktop has no remote-notification service this client can register with: permission
// is never granted (asking for it fails with a message that says so) and never refused, so the
// push model never asks for a device token and never registers.
class DesktopPushService : public PushService {
    Q_OBJECT
public:
    using PushService::PushService;

    QCoro::Task<Authorization> authorizationStatus() override;
    QCoro::Task<bool> requestAuthorization() override;
    void registerForRemoteNotifications() override {}
    void unregisterForRemoteNotifications() override {}
    QCoro::Task<void> setBadgeCount(int count) override;
    void removeAllDeliveredNotifications() override {}
    // Never called: the status is never "denied".
    void openNotificationSettings() override {}
};

} // namespace skyvane
