#pragma once

#include "intents/SVAppIntentRequest.h"

#include <QObject>

#include <optional>

namespace skyvane {

// Hands open requests from the intents to the main window. There is no queue: a newer request
// replaces one still pending, and only the main window clears it, when it takes or drops it.
// Main thread only.
class SVAppIntentRouter : public QObject {
    Q_OBJECT
public:
    // Created on first use and kept for the life of the process.
    static SVAppIntentRouter& shared();

    const std::optional<SVAppIntentRequest>& pendingRequest() const { return pendingRequest_; }
    void setPendingRequest(std::optional<SVAppIntentRequest> request);

    // What every open intent does: a new request for the destination replaces the pending one.
    void open(SVAppIntentDestination destination);

Q_SIGNALS:
    // The pending request changed (compared by request equality).
    void pendingRequestChanged();

private:
    SVAppIntentRouter() = default;
    std::optional<SVAppIntentRequest> pendingRequest_;
};

} // namespace skyvane
