#pragma once

#include "app/PushService.h"

namespace skyvane {

// The Linux desktop has no remote-notification service this client can register with: permission
// is never granted, so the push model never asks for a device token and never registers.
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
};

} // namespace skyvane
