/*
 * Sends the discovery GET requests through the shared APIClient and awaits their typed replies.
 * Two of them carry no parameters; the recommendation request first collects recently viewed photo
 * ids and adds them to its query.
 */
#include "browse/DiscoveryEndpoints.h"

#include "browse/RecentlyViewedPhotos.h"
#include "model/DiscoveryRecords.h"
#include "net/APIRequest.h"

#include <QStringList>
#include <QUuid>

namespace skyvane {

QCoro::Task<MacDailyDiscovery> fetchDailyDiscovery(CancellationToken cancel) {
    auto request = APIClient::shared().request<MacDailyDiscovery>(
        QStringLiteral("api/daily_discovery.php"), QStringLiteral("GET"), {}, {}, {}, {}, std::move(cancel));
    co_return co_await std::move(request);
}

QCoro::Task<MacHotspots> fetchHotspots(CancellationToken cancel) {
    auto request = APIClient::shared().request<MacHotspots>(
        QStringLiteral("api/hotspots.php"), QStringLiteral("GET"), {}, {}, {}, {}, std::move(cancel));
    co_return co_await std::move(request);
}

QCoro::Task<MacRecommendations> fetchRecommendations(bool personalized, std::optional<qint64> userID,
                                                     CancellationToken cancel) {
    QStringList recent;
    // When not personalised, the viewing history is not consulted and "recent_ids" is sent empty
    // rather than left out. Ids 7 and 12 would give "7,12".
    if (personalized) {
        for (qint64 id : recentlyViewedPhotoIDs(userID))
            recent.append(QString::number(id));
    }
    QueryItems query{
        {QStringLiteral("recent_ids"), recent.join(u',')},
        {QStringLiteral("personalized"), personalized ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
    };
    auto request = APIClient::shared().request<MacRecommendations>(
        QStringLiteral("api/recommended_photos.php"), QStringLiteral("GET"), std::move(query), {}, {}, {},
        std::move(cancel));
    co_return co_await std::move(request);
}

} // namespace skyvane
