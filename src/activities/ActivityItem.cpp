/*
 * Reads an activity row whose numbers and flags may arrive in several JSON forms, writes it back
 * in one form, and derives the texts and cover address to show. The flexible readers share one key
 * lookup and then convert by the type they find, while plain texts go through json::optional.
 * Display values are worked out on each call from the stored members, so there is no cache to
 * refresh. A new member has to be added to the reader, the writer and the hash alike.
 */
#include "activities/ActivityItem.h"

#include "model/JsonRead.h"
#include "model/RecordHash.h"
#include "net/APIClient.h"
#include "net/Localization.h"

#include <charconv>
#include <cmath>

namespace skyvane {

namespace {

// Returns null both for a missing key and for a value that is not an object. The pointer leads
// into the object, so it is valid only while that object lives unchanged. A JSON null under the
// key gives a non-null pointer, which the callers' type checks then turn down.
const nlohmann::json* activityMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only a decimal number fills the whole text: no blanks around it, no hexadecimal form, and
// nothing that reads as infinite or not a number.
std::optional<double> parseActivityDecimal(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
        text.front() == '\r')
        return std::nullopt;
    // from_chars takes no leading "+"; a C reader does.
    if (text.front() == '+') {
        // "+12.5" goes on as "12.5". A second sign is refused because from_chars would accept the
        // minus and read "+-3" as -3.
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Each test stops a different case: the error code catches text without a number and overflow
    // such as "1e999", the end position catches leftovers as in "12.5km" or "0x1F" (which stops
    // after the 0), and isfinite catches "inf" and "nan", which from_chars accepts.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Takes a JSON integer or a text holding one. Fractional numbers, even 3.0, and booleans give
// none, as do null, arrays and objects.
std::optional<qint64> decodeFlexibleInt(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = activityMember(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        // The library stores non-negative integers it parses as unsigned, and is_number_integer()
        // is true for them as well. Values above 9223372036854775807 do not fit qint64 and give
        // none instead of wrapping to a negative number.
        if (value->is_number_unsigned()) {
            const auto unsignedValue = value->get<std::uint64_t>();
            if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(unsignedValue);
        }
        return value->get<std::int64_t>();
    }
    if (value->is_string())
        return json::parseIntegerText(value->get_ref<const std::string&>());
    return std::nullopt;
}

// Never fails: a missing key, null or an unsuitable type counts as false. Numbers and texts follow
// different rules: the integer 2 is true, but the text "2" is false, and so is the fractional
// number 1.0.
bool decodeFlexibleBool(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = activityMember(object, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() != 0;
    if (value->is_number_integer())
        return value->get<std::int64_t>() != 0;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get_ref<const std::string&>());
        // Only "1" and "true" in any letter case count, with no trimming, so " true" is false.
        return text == u"1" || text.toLower() == u"true";
    }
    return false;
}

std::optional<double> decodeFlexibleDouble(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = activityMember(object, key);
    if (!value)
        return std::nullopt;
    // Integers are accepted too and widened, so 31 becomes 31.0.
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return parseActivityDecimal(value->get_ref<const std::string&>());
    return std::nullopt;
}

// A missing or empty title falls back to the numbered text. A title made only of blanks is not
// empty and is shown as it is.
QString ActivityItem::displayTitle() const {
    if (title && !title->isEmpty())
        return *title;
    return localizedFormat(QStringLiteral("活动 #%d"), id);
}

// Being online takes precedence, even when a location is filled in.
QString ActivityItem::displayPlace() const {
    if (isOnline)
        return localizedText(QStringLiteral("线上"));
    return location.value_or(QString());
}

// The description comes first and content is its substitute; the result is empty when neither
// holds text.
QString ActivityItem::displayText() const {
    if (description && !description->isEmpty())
        return *description;
    if (content && !content->isEmpty())
        return *content;
    return QString();
}

std::optional<QUrl> ActivityItem::coverURL() const {
    // Tries the medium picture, then the thumbnail, then the plain path. The first non-empty text
    // decides: the later ones are not tried, whatever apiURL makes of it. Looping over pointers
    // avoids copying the strings.
    for (const std::optional<QString>* candidate : {&coverMediumURL, &coverThumbnailURL, &coverPath}) {
        if (*candidate && !(*candidate)->isEmpty())
            return apiURL(**candidate);
    }
    return std::nullopt;
}

// Must use only members that equality also compares, or equal items could land in different hash
// buckets.
size_t qHash(const ActivityItem& item, size_t seed) noexcept {
    return hashRecord(seed, item.id, item.title, item.description, item.content, item.location, item.capacity,
                      item.startTime, item.endTime, item.coverPath, item.coverThumbnailURL,
                      item.coverMediumURL, item.status, item.username, item.creatorName, item.creatorID,
                      item.participantCount, item.role, item.isPhotographyGroup, item.isOnline,
                      item.createdAt, item.latitude, item.longitude, item.airportName, item.icaoCode,
                      item.iataCode, item.userStatus, item.userStatusLabel);
}

void from_json(const nlohmann::json& json, ActivityItem& out) {
    json::requireObject(json);
    // Filled apart and moved into place at the end, so if a reader throws part-way, the caller's
    // item keeps its former value.
    ActivityItem item;
    // A missing or unreadable id becomes 0 and the row is still kept, so several such rows can
    // share the id 0.
    item.id = decodeFlexibleInt(json, "id").value_or(0);
    item.title = json::optional<QString>(json, "title");
    item.description = json::optional<QString>(json, "description");
    item.content = json::optional<QString>(json, "content");
    item.location = json::optional<QString>(json, "location");
    item.capacity = decodeFlexibleInt(json, "capacity");
    item.startTime = json::optional<QString>(json, "start_time");
    item.endTime = json::optional<QString>(json, "end_time");
    item.coverPath = json::optional<QString>(json, "cover_path");
    item.coverThumbnailURL = json::optional<QString>(json, "cover_thumbnail_url");
    item.coverMediumURL = json::optional<QString>(json, "cover_medium_url");
    item.status = json::optional<QString>(json, "status");
    item.username = json::optional<QString>(json, "username");
    item.creatorName = json::optional<QString>(json, "creator_name");
    item.creatorID = decodeFlexibleInt(json, "creator_id");
    item.participantCount = decodeFlexibleInt(json, "participant_count");
    item.role = json::optional<QString>(json, "role");
    item.isPhotographyGroup = decodeFlexibleBool(json, "is_photography_group");
    item.isOnline = decodeFlexibleBool(json, "is_online");
    item.createdAt = json::optional<QString>(json, "created_at");
    item.latitude = decodeFlexibleDouble(json, "latitude");
    item.longitude = decodeFlexibleDouble(json, "longitude");
    item.airportName = json::optional<QString>(json, "airport_name");
    item.icaoCode = json::optional<QString>(json, "icao_code");
    item.iataCode = json::optional<QString>(json, "iata_code");
    item.userStatus = json::optional<QString>(json, "user_status");
    item.userStatusLabel = json::optional<QString>(json, "user_status_label");
    out = std::move(item);
}

// Writes each member in one form, whatever form was read: a latitude received as the text "31.5"
// goes out as the number 31.5, and a flag received as "1" goes out as true. The keys match those
// in from_json, so it can read the result back.
void to_json(nlohmann::json& json, const ActivityItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "title", item.title);
    json::putOptional(json, "description", item.description);
    json::putOptional(json, "content", item.content);
    json::putOptional(json, "location", item.location);
    json::putOptional(json, "capacity", item.capacity);
    json::putOptional(json, "start_time", item.startTime);
    json::putOptional(json, "end_time", item.endTime);
    json::putOptional(json, "cover_path", item.coverPath);
    json::putOptional(json, "cover_thumbnail_url", item.coverThumbnailURL);
    json::putOptional(json, "cover_medium_url", item.coverMediumURL);
    json::putOptional(json, "status", item.status);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "creator_name", item.creatorName);
    json::putOptional(json, "creator_id", item.creatorID);
    json::putOptional(json, "participant_count", item.participantCount);
    json::putOptional(json, "role", item.role);
    json["is_photography_group"] = item.isPhotographyGroup;
    json["is_online"] = item.isOnline;
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "latitude", item.latitude);
    json::putOptional(json, "longitude", item.longitude);
    json::putOptional(json, "airport_name", item.airportName);
    json::putOptional(json, "icao_code", item.icaoCode);
    json::putOptional(json, "iata_code", item.iataCode);
    json::putOptional(json, "user_status", item.userStatus);
    json::putOptional(json, "user_status_label", item.userStatusLabel);
}

} // namespace skyvane
