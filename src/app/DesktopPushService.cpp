/*
 * Answers push calls with fixed results.
 */
#include "app/DesktopPushService.h"

#include "net/Localization.h"

namespace skyvane {

QCoro::Task<PushService::Authorization> DesktopPushService::authorizationStatus() {
    co_return Authorization::NotDetermined;
}

QCoro::Task<bool> DesktopPushService::requestAuthorization() {
    throw PushServiceError(localizedText(QStringLiteral("此电脑没有可用的推送通知服务")));
    // Never reached, but it makes this a coroutine, so the exception surfaces where the task is
    // awaited.
    co_return false;
}

QCoro::Task<void> DesktopPushService::setBadgeCount(int) {
    co_return;
}

} // namespace skyvane
