#include "app/DesktopPushService.h"

namespace skyvane {

QCoro::Task<PushService::Authorization> DesktopPushService::authorizationStatus() {
    co_return Authorization::NotDetermined;
}

QCoro::Task<bool> DesktopPushService::requestAuthorization() {
    co_return false;
}

QCoro::Task<void> DesktopPushService::setBadgeCount(int) {
    co_return;
}

} // namespace skyvane
