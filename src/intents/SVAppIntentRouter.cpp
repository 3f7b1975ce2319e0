/*
 * Keeps the process's one pending open request and signals when it changes.
 */
#include "intents/SVAppIntentRouter.h"

namespace skyvane {

SVAppIntentRouter& SVAppIntentRouter::shared() {
    static auto* instance = new SVAppIntentRouter();
    return *instance;
}

void SVAppIntentRouter::setPendingRequest(std::optional<SVAppIntentRequest> request) {
    // Clearing an empty slot stays silent. open() gives each request a new id, so opening the same
    // place twice still signals.
    if (pendingRequest_ == request)
        return;
    // Stored before the signal, so a directly connected slot already reads the new request.
    pendingRequest_ = std::move(request);
    Q_EMIT pendingRequestChanged();
}

void SVAppIntentRouter::open(SVAppIntentDestination destination) {
    setPendingRequest(SVAppIntentRequest::make(std::move(destination)));
}

} // namespace skyvane
