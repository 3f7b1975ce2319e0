#pragma once

// The discovery replies: the daily aircraft and photographer, the hotspot stories and the
// recommended photos. Read strictly: a required key that is missing, null or of another kind fails
// the whole reply, and one bad element fails its list. The hotspot records are also read by the
// staff's hotspot editor, which sends `version` back unchanged.

#include "model/PhotoItem.h"
#include "model/ProfileRecords.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct MacDailyAircraft {
    QString registrationNumber;
    QList<PhotoItem> photos;
};

struct MacDailyPhotographer {
    UserProfileInfo user;
    QList<PhotoItem> photos;
};

// The reply of "api/daily_discovery.php".
struct MacDailyDiscovery {
    bool success = false;
    std::optional<MacDailyAircraft> aircraft;
    std::optional<MacDailyPhotographer> photographer;
};

struct MacHotspot {
    qint64 id = 0;
    QString title;
    QString body;
    QList<PhotoItem> photos; // the first is the cover
    std::optional<QString> published_at;
    QList<QString> registrations;
    qint64 version = 0;
    std::optional<qint64> slot;
};

// The reply of "api/hotspots.php".
struct MacHotspots {
    bool success = false;
    std::optional<QList<MacHotspot>> data;
    std::optional<QString> message;
};

// The reply of "api/recommended_photos.php".
struct MacRecommendations {
    bool success = false;
    std::optional<QList<PhotoItem>> data;
};

void from_json(const nlohmann::json& json, MacDailyAircraft& out);
void from_json(const nlohmann::json& json, MacDailyPhotographer& out);
void from_json(const nlohmann::json& json, MacDailyDiscovery& out);
void from_json(const nlohmann::json& json, MacHotspot& out);
void from_json(const nlohmann::json& json, MacHotspots& out);
void from_json(const nlohmann::json& json, MacRecommendations& out);

} // namespace skyvane
