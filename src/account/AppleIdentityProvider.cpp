/*
 * Keeps the provider in use in one function-local static, built on first use, which reading and
 * replacing both go through; the default's request finishes with a localized failure text and no
 * token.
 */
#include "account/AppleIdentityProvider.h"

#include "net/Localization.h"

namespace skyvane {

namespace {

std::shared_ptr<AppleIdentityProvider>& appleProviderSlot() {
    static std::shared_ptr<AppleIdentityProvider> provider =
        std::make_shared<UnavailableAppleIdentityProvider>();
    return provider;
}

} // namespace

std::shared_ptr<AppleIdentityProvider> AppleIdentityProvider::shared() {
    return appleProviderSlot();
}

// Null puts the unavailable provider back, so shared() has one to return.
void AppleIdentityProvider::setShared(std::shared_ptr<AppleIdentityProvider> provider) {
    appleProviderSlot() =
        provider ? std::move(provider) : std::make_shared<UnavailableAppleIdentityProvider>();
}

QCoro::Task<AppleIdentityResult> UnavailableAppleIdentityProvider::requestIdentityToken() {
    AppleIdentityResult result;
    result.failure = localizedText(QStringLiteral("此设备不支持 Apple 登录"));
    co_return result;
}

} // namespace skyvane
