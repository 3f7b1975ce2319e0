/*
 * Builds the query items for the airport requests and awaits the typed reply from the shared
 * APIClient. The map and search requests share one path and go through one helper, differing only
 * in their items, while the page request has its own path and calls the client directly.
 * Coordinates are turned into text by a locale-independent formatter, so the decimal separator is
 * a point in any locale.
 */
#include "browse/AirportEndpoints.h"

#include "browse/AirportMapItem.h"
#include "net/APIRequest.h"

#include <charconv>

namespace skyvane {

namespace {

const QString kAirportDatabasePath = QStringLiteral("api/airport_database.php");

QCoro::Task<AirportMapListResponse> getAirportList(QueryItems query, CancellationToken cancel) {
    QString path = kAirportDatabasePath;
    QString method = QStringLiteral("GET");
    auto requesting = APIClient::shared().request<AirportMapListResponse>(
        std::move(path), std::move(method), std::move(query), std::nullopt, std::nullopt, ProgressFunction{},
        cancel);
    co_return co_await std::move(requesting);
}

} // namespace

QString shortestDecimalText(double value) {
    char buffer[64];
    // Without a precision argument, to_chars picks the fewest digits that read back as the same
    // value. It writes no terminating zero, which is why the length is taken from result.ptr. The
    // longest double in this form needs 24 characters, so the buffer suffices.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QCoro::Task<AirportMapListResponse> fetchMapAirports(std::optional<CoordinateRegion> region,
                                                     std::optional<qint64> limit, CancellationToken cancel) {
    QueryItems query{{QStringLiteral("action"), QStringLiteral("map")}};
    if (limit)
        query.append({QStringLiteral("limit"), QString::number(*limit)});
    if (region) {
        // The region holds a centre and full spans, so each bound lies half a span away: latitude
        // 31.2 with a delta of 8 gives a min_lat of 27.2, and longitude 121.4 gives a min_lng of
        // 117.4.
        query.append(
            {QStringLiteral("min_lat"), shortestDecimalText(region->latitude - region->latitudeDelta * 0.5)});
        query.append(
            {QStringLiteral("max_lat"), shortestDecimalText(region->latitude + region->latitudeDelta * 0.5)});
        query.append({QStringLiteral("min_lng"),
                      shortestDecimalText(region->longitude - region->longitudeDelta * 0.5)});
        query.append({QStringLiteral("max_lng"),
                      shortestDecimalText(region->longitude + region->longitudeDelta * 0.5)});
    }
    auto loading = getAirportList(std::move(query), cancel);
    co_return co_await std::move(loading);
}

QCoro::Task<AirportMapListResponse> searchAirports(QString query, CancellationToken cancel) {
    QueryItems items{{QStringLiteral("action"), QStringLiteral("search")},
                     {QStringLiteral("q"), std::move(query)}};
    auto loading = getAirportList(std::move(items), cancel);
    co_return co_await std::move(loading);
}

QCoro::Task<AirportPageResponse> fetchAirportPage(qint64 airportID, qint64 offset, qint64 limit,
                                                  CancellationToken cancel) {
    QString path = QStringLiteral("api/airport_page.php");
    QString method = QStringLiteral("GET");
    // The values go out as given; no range is checked here.
    QueryItems query{{QStringLiteral("id"), QString::number(airportID)},
                     {QStringLiteral("offset"), QString::number(offset)},
                     {QStringLiteral("limit"), QString::number(limit)}};
    auto requesting = APIClient::shared().request<AirportPageResponse>(
        std::move(path), std::move(method), std::move(query), std::nullopt, std::nullopt, ProgressFunction{},
        cancel);
    co_return co_await std::move(requesting);
}

} // namespace skyvane
