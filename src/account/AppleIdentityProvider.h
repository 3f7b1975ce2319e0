#pragma once

// Sign in with Apple, as far as the account deletion needs it: an identity token for the member's
// Apple ID, asked for with no scopes. The desktop this client runs on has no such service, so the
// provider in use reports itself unavailable; tests put in one that answers.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace skyvane {

// What one request gave: a failure's description, or a credential that may lack its token.
struct AppleIdentityResult {
    std::optional<QString> failure;
    std::optional<QByteArray> identityToken;
};

class AppleIdentityProvider {
public:
    virtual ~AppleIdentityProvider() = default;
    virtual bool available() const = 0;
    virtual QCoro::Task<AppleIdentityResult> requestIdentityToken() = 0;

    // The provider in use; the one of this desktop unless replaced.
    static std::shared_ptr<AppleIdentityProvider> shared();
    static void setShared(std::shared_ptr<AppleIdentityProvider> provider);
};

// This desktop's: never available, and a request fails at once.
class UnavailableAppleIdentityProvider : public AppleIdentityProvider {
public:
    bool available() const override { return false; }
    QCoro::Task<AppleIdentityResult> requestIdentityToken() override;
};

} // namespace skyvane
