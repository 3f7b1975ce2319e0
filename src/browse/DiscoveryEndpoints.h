#pragma once

#include "net/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

struct MacDailyDiscovery;
struct MacHotspots;
struct MacRecommendations;

// The discovery requests. Each sends one GET through the shared APIClient and hands the reply back
// whole, "success" false included; the request routine's errors pass through.

// "api/daily_discovery.php".
QCoro::Task<MacDailyDiscovery> fetchDailyDiscovery(CancellationToken cancel = {});
// "api/hotspots.php".
QCoro::Task<MacHotspots> fetchHotspots(CancellationToken cancel = {});
// "api/recommended_photos.php" with "recent_ids" (the member's recently viewed photos when
// personalised, else empty), "personalized" ("1" or "0") and a fresh upper-case "request_id".
QCoro::Task<MacRecommendations> fetchRecommendations(bool personalized, std::optional<qint64> userID,
                                                     CancellationToken cancel = {});

} // namespace skyvane
