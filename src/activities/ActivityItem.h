#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace skyvane {

// The tolerant readers of every activity record: the server sends numbers as texts and flags as
// numbers, and a field it got wrong must not cost the reader the whole activity. None of them
// throws; each reads one key of `object`.
//
// An integer, or a text of an optional sign and digits alone within the 64-bit range.
std::optional<qint64> decodeFlexibleInt(const nlohmann::json& object, std::string_view key);
// true, a non-zero integer, or the text "1" or any casing of "true"; everything else false.
bool decodeFlexibleBool(const nlohmann::json& object, std::string_view key);
// A number, or a text that is one finite decimal number and nothing else.
std::optional<double> decodeFlexibleDouble(const nlohmann::json& object, std::string_view key);

// One group activity (a meet-up or a photography group), as every activity screen reads it.
// Text fields must be texts (anything else fails the record); the other fields fall back to their
// defaults. Equality covers every field, so a changed count makes a different value.
struct ActivityItem {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> content;
    std::optional<QString> location;
    std::optional<qint64> capacity;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> coverPath;
    std::optional<QString> coverThumbnailURL;
    std::optional<QString> coverMediumURL;
    std::optional<QString> status;
    std::optional<QString> username;
    std::optional<QString> creatorName;
    std::optional<qint64> creatorID;
    std::optional<qint64> participantCount;
    std::optional<QString> role;
    bool isPhotographyGroup = false;
    bool isOnline = false;
    std::optional<QString> createdAt;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> airportName;
    std::optional<QString> icaoCode;
    std::optional<QString> iataCode;
    std::optional<QString> userStatus;
    std::optional<QString> userStatusLabel;

    // The title, or "活动 #<id>" in the interface language when there is none.
    QString displayTitle() const;
    // The description, else the second body text, else nothing.
    QString displayText() const;
    // The place as shown: an online activity's "线上" in the interface language (the server
    // keeps the Chinese word as its location), else the location, empty when missing.
    QString displayPlace() const;
    // The medium cover, else the thumbnail, else the stored cover, as an address under the API.
    std::optional<QUrl> coverURL() const;

    bool operator==(const ActivityItem&) const = default;
};

size_t qHash(const ActivityItem& item, size_t seed = 0) noexcept;

void from_json(const nlohmann::json& json, ActivityItem& out);
void to_json(nlohmann::json& json, const ActivityItem& item);

} // namespace skyvane
