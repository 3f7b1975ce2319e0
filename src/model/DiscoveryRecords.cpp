/*
 * Reads the discovery records: the day's aircraft and photographer, the hotspots and the
 * recommended photos. The outer replies require only their success flag, while the records inside
 * them are stricter, so a part may be missing but not half filled.
 */
#include "model/DiscoveryRecords.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, MacDailyAircraft& out) {
    json::requireObject(json);
    out.registrationNumber = json::required<QString>(json, "registration_number");
    // The list has to be there but may be empty, so take no first photo without looking.
    out.photos = json::required<QList<PhotoItem>>(json, "photos");
}

void from_json(const nlohmann::json& json, MacDailyPhotographer& out) {
    json::requireObject(json);
    out.user = json::required<UserProfileInfo>(json, "user");
    out.photos = json::required<QList<PhotoItem>>(json, "photos");
}

// The two halves are independent: a successful reply may bring both, one or neither.
void from_json(const nlohmann::json& json, MacDailyDiscovery& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.aircraft = json::optional<MacDailyAircraft>(json, "aircraft");
    out.photographer = json::optional<MacDailyPhotographer>(json, "photographer");
}

void from_json(const nlohmann::json& json, MacHotspot& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.title = json::required<QString>(json, "title");
    out.body = json::required<QString>(json, "body");
    out.photos = json::required<QList<PhotoItem>>(json, "photos");
    out.published_at = json::optional<QString>(json, "published_at");
    // Required even for a hotspot that names no aircraft, which then sends an empty list; only the
    // publishing time and the slot may be left out.
    out.registrations = json::required<QList<QString>>(json, "registrations");
    out.version = json::required<qint64>(json, "version");
    out.slot = json::optional<qint64>(json, "slot");
}

void from_json(const nlohmann::json& json, MacHotspots& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<QList<MacHotspot>>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

// Takes no message from the reply, unlike the hotspots, so a refusal shows only as a false flag.
void from_json(const nlohmann::json& json, MacRecommendations& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<QList<PhotoItem>>(json, "data");
}

} // namespace skyvane
