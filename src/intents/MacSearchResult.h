#pragma once

// The reply of "api/app_search.php", read strictly: one hit of the wrong shape fails the whole reply,
// which the request routine then reports with its own text.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// One hit of any group: a photo, a photographer or an activity.
struct MacSearchEntry {
    qint64 id = 0;
    std::optional<QString> title;     // photos and activities
    std::optional<QString> username;  // photographers
    std::optional<QString> avatar;    // photographers: API path or absolute address
    std::optional<QString> mediumURL; // photos: API path or absolute address
    std::optional<QString> city;      // photographers

    friend bool operator==(const MacSearchEntry&, const MacSearchEntry&) = default;
};

struct MacSearchResult {
    bool success = false;
    std::optional<QString> message;
    std::optional<QList<MacSearchEntry>> photos;
    std::optional<QList<MacSearchEntry>> users;
    std::optional<QList<MacSearchEntry>> events;

    // No group has an entry.
    bool isEmpty() const;

    friend bool operator==(const MacSearchResult&, const MacSearchResult&) = default;
};

void from_json(const nlohmann::json& json, MacSearchEntry& entry);
void from_json(const nlohmann::json& json, MacSearchResult& result);

} // namespace skyvane
