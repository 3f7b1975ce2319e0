/*
 * Turns the JSON of a search reply into a result and tells whether that result holds a hit. The
 * reply's success flag and a hit's id are read as required; the texts and the three groups may be
 * absent and then stay unset.
 */
#include "intents/MacSearchResult.h"

#include "model/JsonRead.h"

namespace skyvane {

// An absent group and a present group with no entries count alike. The flag and the message play
// no part.
bool MacSearchResult::isEmpty() const {
    const auto none = [](const std::optional<QList<MacSearchEntry>>& group) {
        return !group || group->isEmpty();
    };
    return none(photos) && none(users) && none(events);
}

void from_json(const nlohmann::json& json, MacSearchEntry& entry) {
    json::requireObject(json);
    entry.id = json::required<qint64>(json, "id");
    entry.title = json::optional<QString>(json, "title");
    entry.username = json::optional<QString>(json, "username");
    entry.avatar = json::optional<QString>(json, "avatar");
    entry.mediumURL = json::optional<QString>(json, "medium_url");
    entry.city = json::optional<QString>(json, "city");
}

void from_json(const nlohmann::json& json, MacSearchResult& result) {
    json::requireObject(json);
    result.success = json::required<bool>(json, "success");
    result.message = json::optional<QString>(json, "message");
    result.photos = json::optional<QList<MacSearchEntry>>(json, "photos");
    result.users = json::optional<QList<MacSearchEntry>>(json, "users");
    result.events = json::optional<QList<MacSearchEntry>>(json, "events");
}

} // namespace skyvane
