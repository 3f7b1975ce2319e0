#pragma once

// The location module: the desktop's location service through Qt Positioning, loaded the first
// time an intent asks for the current location (ui/FeatureModule.h).

#include "intents/GeoCoordinate.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace skyvane {

// One request for a fix; destroying it drops the request, and its callback no longer runs.
class LocationRequest {
public:
    virtual ~LocationRequest() = default;
};

class LocationModule {
public:
    virtual ~LocationModule() = default;
    // Asks for one fix within `timeoutMs`. `done` runs at most once, on this thread: with the
    // position, or with none on an error or a fix without a usable position or accuracy. Null when
    // the desktop offers no location service.
    virtual std::unique_ptr<LocationRequest>
    requestFix(int timeoutMs, std::function<void(std::optional<GeoCoordinate>)> done) = 0;
};

inline constexpr char kLocationModuleName[] = "skyvane_module_location";

} // namespace skyvane

Q_DECLARE_INTERFACE(skyvane::LocationModule, "org.skyvane.LocationModule/1")
