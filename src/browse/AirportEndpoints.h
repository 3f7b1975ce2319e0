#pragma once

// The airport requests. Each sends one GET through the shared APIClient and hands the reply back
// whole, "success" false included; the request routine's errors pass through unchanged.

#include "browse/CoordinateRegion.h"
#include "net/CancellationToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

struct AirportMapListResponse;
struct AirportPageResponse;

// "api/airport_database.php": action=map, then "limit" when given, then the region's bounding box
// as min_lat, max_lat, min_lng, max_lng. The bounds are sent as computed: never clamped to the
// world or wrapped across the antimeridian.
QCoro::Task<AirportMapListResponse> fetchMapAirports(std::optional<CoordinateRegion> region,
                                                     std::optional<qint64> limit = std::nullopt,
                                                     CancellationToken cancel = {});
// "api/airport_database.php": action=search, q exactly as given (the caller trims).
QCoro::Task<AirportMapListResponse> searchAirports(QString query, CancellationToken cancel = {});
// "api/airport_page.php": id, offset, limit.
QCoro::Task<AirportPageResponse> fetchAirportPage(qint64 airportID, qint64 offset, qint64 limit,
                                                  CancellationToken cancel = {});

// The shortest decimal text that reads back as the same double: 27.2, 117, -0.5, 1e+22.
QString shortestDecimalText(double value);

} // namespace skyvane
