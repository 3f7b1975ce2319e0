#pragma once

#include "intents/SVAppIntentDestination.h"

#include <QUuid>

namespace skyvane {

// One open request: a destination with an identity of its own, new for every request, so running
// the same intent twice gives two different requests.
struct SVAppIntentRequest {
    QUuid id;
    SVAppIntentDestination destination;

    // A request with a new random id.
    static SVAppIntentRequest make(SVAppIntentDestination destination) {
        return SVAppIntentRequest{QUuid::createUuid(), std::move(destination)};
    }

    friend bool operator==(const SVAppIntentRequest&, const SVAppIntentRequest&) = default;
};

} // namespace skyvane
