#include "review/ReviewRecords.h"

#include "model/JsonRead.h"
#include "model/RecordHash.h"
#include "net/APIClient.h"
#include "net/Localization.h"

namespace skyvane {

namespace {

// The value must already be known to be a string, as get_ref() throws for another type. Case is
// ignored but spaces are not: "YES" is true and " yes" is false.
bool isLenientTrueText(const nlohmann::json& value) {
    const QString lowered = QString::fromStdString(value.get_ref<const std::string&>()).toLower();
    return lowered == u"1" || lowered == u"true" || lowered == u"yes";
}

// The queue reply's flag: a flag, else an integer (true when non-zero), else a "1"/"true"/"yes"
// text; anything else, absence included, is false.
bool readQueueSuccess(const nlohmann::json& object) {
    const auto it = object.find("success");
    if (it == object.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // Texts are settled here and do not reach the integer read below, so the number 2 is true
    // while the text "2" is false.
    if (it->is_string())
        return isLenientTrueText(*it);
    if (auto i = json::optionalOrNone<qint64>(object, "success"))
        return *i != 0;
    return false;
}

// The list under "photos", else under "data", keeping the elements that read.
std::optional<QList<AdminPhotoItem>> readQueuePhotos(const nlohmann::json& object) {
    for (const char* key : {"photos", "data"}) {
        const auto it = object.find(key);
        // A "photos" that is null or not an array does not end the search, and "data" is tried
        // next. An empty array does end it and gives an empty list.
        if (it != object.end() && it->is_array())
            return json::read<LossyDecodableArray<AdminPhotoItem>>(*it).elements;
    }
    // No list at all is kept apart from an empty one, so a caller can tell a reply without photos
    // from an empty queue.
    return std::nullopt;
}

// An activity flag: a flag, else an integer (true when non-zero), else a text that is "1" or,
// in any case, "true"; other texts are false. Anything else gives none.
std::optional<bool> readActivityFlag(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    // An explicit null counts the same as an absent key: the flag is unknown, not false.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>();
    if (auto i = json::optionalOrNone<qint64>(object, key))
        return *i != 0;
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get_ref<const std::string&>());
        // This is narrower than the queue's flag: "TRUE" is true here, but "yes" is false.
        return text == u"1" || text.toLower() == u"true";
    }
    return std::nullopt;
}

// The order of the candidates is the order of preference. They come as pointers, which must not be
// null, so the optional texts are not copied into the list. For none, "" and "a.jpg" the result is
// apiURL("a.jpg"). With `trimmed` off, a text made only of spaces counts as non-empty and ends the
// search.
std::optional<QUrl> firstNonEmptyAddress(std::initializer_list<const std::optional<QString>*> candidates,
                                         bool trimmed) {
    for (const std::optional<QString>* candidate : candidates) {
        if (!*candidate)
            continue;
        const QString text = trimmed ? (*candidate)->trimmed() : **candidate;
        if (!text.isEmpty())
            return apiURL(text);
    }
    return std::nullopt;
}

// No list leaves the key out, while an empty list writes an empty array, so the receiver can tell
// the two apart.
void putTextList(nlohmann::ordered_json& object, const char* key, const std::optional<QList<QString>>& list) {
    if (!list)
        return;
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString& text : *list)
        array.push_back(text.toStdString());
    object[key] = std::move(array);
}

} // namespace

// ---- the review queue ------------------------------------------------------------------------

std::optional<QUrl> AdminPhotoItem::imageURL() const {
    // Prefers the medium size, then the thumbnail, and falls back on the file path last. The texts
    // are used as they came, without trimming.
    return firstNonEmptyAddress({&mediumURL, &thumbnailURL, &filePath}, false);
}

// Takes in every field that from_json() fills, not just the id, so a photo whose status or lock
// has changed normally gets another hash. Equal records must hash equally, so a field that the
// comparison ignores must not be added here.
size_t qHash(const AdminPhotoItem& p, size_t seed) noexcept {
    return hashRecord(seed, p.id, p.title, p.username, p.filePath, p.thumbnailURL, p.mediumURL, p.status,
                      p.rejectionReasons, p.isOwnUpload, p.reviewLockedByOther, p.createdAt, p.waitHours,
                      p.isLongWait, p.uploaderPassRate, p.uploaderDecidedCount, p.isHighQualityCandidate,
                      p.isPinned, p.isUncertain, p.uncertainReasons, p.reviewQueue);
}

void from_json(const nlohmann::json& json, AdminPhotoItem& out) {
    json::requireObject(json);
    // No key is demanded of a queue photo. An id that yields no number becomes 0 and a missing
    // title becomes an empty text, so an id of 0 can mean that none was sent.
    out.id = readLenientInt(json, "id").value_or(0);
    out.title = readLenientText(json, "title").value_or(QString());
    out.username = readLenientText(json, "username");
    out.filePath = readLenientText(json, "file_path");
    out.thumbnailURL = readLenientText(json, "thumbnail_url");
    out.mediumURL = readLenientText(json, "medium_url");
    out.status = readLenientText(json, "status");
    out.rejectionReasons = readLenientText(json, "rejection_reasons");
    out.isOwnUpload = readLenientFlag(json, "is_own_upload");
    out.reviewLockedByOther = readLenientFlag(json, "review_locked_by_other");
    out.createdAt = readLenientText(json, "created_at");
    out.waitHours = readLenientDouble(json, "wait_hours");
    out.isLongWait = readFlexibleBool(json, "is_long_wait");
    out.uploaderPassRate = readLenientDouble(json, "uploader_pass_rate");
    out.uploaderDecidedCount = readLenientInt(json, "uploader_decided_count");
    out.isHighQualityCandidate = readFlexibleBool(json, "is_high_quality_candidate");
    out.isPinned = readFlexibleBool(json, "is_pinned");
    out.isUncertain = readFlexibleBool(json, "is_uncertain");
    out.uncertainReasons = readLenientText(json, "uncertain_reasons");
    out.reviewQueue = readLenientText(json, "review_queue");
}

void from_json(const nlohmann::json& json, AdminPhotosResponse& out) {
    json::requireObject(json);
    // The flag and the list are read independently: a reply with photos but no "success" key still
    // counts as unsuccessful.
    out.success = readQueueSuccess(json);
    out.message = readLenientText(json, "message");
    out.photos = readQueuePhotos(json);
}

// ---- appeals ---------------------------------------------------------------------------------

void from_json(const nlohmann::json& json, AdminAppealItem& out) {
    json::requireObject(json);
    // The id is the one field demanded here; no 0 stands in for it as in the queue.
    out.id = json::required<qint64>(json, "id");
    out.photoID = json::optional<qint64>(json, "photo_id");
    out.userID = json::optional<qint64>(json, "user_id");
    out.reason = json::optional<QString>(json, "reason");
    out.status = json::optional<QString>(json, "status");
    out.photoTitle = json::optional<QString>(json, "photo_title");
    out.username = json::optional<QString>(json, "username");
    out.rejectionReasons = json::optional<QString>(json, "rejection_reasons");
    out.filePath = json::optional<QString>(json, "file_path");
    out.createdAt = json::optional<QString>(json, "created_at");
}

// Writes the same keys that from_json() above reads, so a new field has to be added to both to
// survive a round trip.
void to_json(nlohmann::json& json, const AdminAppealItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "photo_id", item.photoID);
    json::putOptional(json, "user_id", item.userID);
    json::putOptional(json, "reason", item.reason);
    json::putOptional(json, "status", item.status);
    json::putOptional(json, "photo_title", item.photoTitle);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "rejection_reasons", item.rejectionReasons);
    json::putOptional(json, "file_path", item.filePath);
    json::putOptional(json, "created_at", item.createdAt);
}

void from_json(const nlohmann::json& json, AppealsResponse& out) {
    json::requireObject(json);
    // Demanded here, whereas the queue's reader takes an absent flag as false.
    out.success = json::required<bool>(json, "success");
    out.appeals = json::optional<QList<AdminAppealItem>>(json, "appeals");
    out.message = json::optional<QString>(json, "message");
}

// ---- activities ------------------------------------------------------------------------------

std::optional<QUrl> AdminActivityItem::coverURL() const {
    // Trims its candidates, unlike the photo's address: a medium address of spaces is passed over,
    // and the thumbnail is tried next.
    return firstNonEmptyAddress({&coverMediumURL, &coverThumbnailURL, &coverPath}, true);
}

// Gives a localized title for the four known codes and for a missing status. The comparison is
// exact, so an unknown code, or a known one in other case such as "Pending", is shown untranslated
// as it came.
QString AdminActivityItem::statusTitle() const {
    if (!status)
        return localizedText(QStringLiteral("未知"));
    if (*status == u"pending")
        return localizedText(QStringLiteral("待审核"));
    if (*status == u"approved")
        return localizedText(QStringLiteral("已通过"));
    if (*status == u"rejected")
        return localizedText(QStringLiteral("已拒绝"));
    if (*status == u"banned")
        return localizedText(QStringLiteral("已封禁"));
    return *status;
}

QList<QPair<QString, QString>> AdminActivityItem::placeRows() const {
    // An online activity gets this single row, and its airport fields are ignored even when
    // filled. An unset flag counts as not online.
    if (isOnline.value_or(false))
        return {{localizedText(QStringLiteral("地点")), localizedText(QStringLiteral("线上"))}};
    QList<QPair<QString, QString>> rows;
    // Adds a row only when something is left after trimming. A name " Haneda ", a blank IATA code
    // and the ICAO code "RJTT" give two rows, "Haneda" and "RJTT"; with nothing filled in, the
    // list is empty.
    const auto add = [&rows](const QString& label, const std::optional<QString>& value) {
        const QString trimmed = value ? value->trimmed() : QString();
        if (!trimmed.isEmpty())
            rows.append({label, trimmed});
    };
    add(localizedText(QStringLiteral("机场名称")), airportName);
    add(QStringLiteral("IATA"), iataCode);
    add(QStringLiteral("ICAO"), icaoCode);
    return rows;
}

void from_json(const nlohmann::json& json, AdminActivityItem& out) {
    json::requireObject(json);
    // An id that yields no integer becomes 0 instead of being demanded as an appeal's id is.
    out.id = json::intOrText(json, "id").value_or(0);
    out.title = json::optional<QString>(json, "title");
    out.description = json::optional<QString>(json, "description");
    out.content = json::optional<QString>(json, "content");
    out.status = json::optional<QString>(json, "status");
    out.username = json::optional<QString>(json, "username");
    out.creatorUsername = json::optional<QString>(json, "creator_username");
    out.participantCount = json::intOrText(json, "participant_count");
    out.createdAt = json::optional<QString>(json, "created_at");
    out.location = json::optional<QString>(json, "location");
    out.latitude = json::realOrIntOrText(json, "latitude");
    out.longitude = json::realOrIntOrText(json, "longitude");
    out.airportName = json::optional<QString>(json, "airport_name");
    out.icaoCode = json::optional<QString>(json, "icao_code");
    out.iataCode = json::optional<QString>(json, "iata_code");
    // Both flags can also be none, for an absent or null key or a value of an unsuitable type.
    // placeRows() treats that like false for isOnline.
    out.isPhotographyGroup = readActivityFlag(json, "is_photography_group");
    out.isOnline = readActivityFlag(json, "is_online");
    out.startTime = json::optional<QString>(json, "start_time");
    out.endTime = json::optional<QString>(json, "end_time");
    out.coverPath = json::optional<QString>(json, "cover_path");
    out.coverThumbnailURL = json::optional<QString>(json, "cover_thumbnail_url");
    out.coverMediumURL = json::optional<QString>(json, "cover_medium_url");
}

// Mirrors the keys of from_json() above, so the two must change together. The values go out as
// they were stored, not as they came: a flag received as 1 or "TRUE" was already reduced to true.
void to_json(nlohmann::json& json, const AdminActivityItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "title", item.title);
    json::putOptional(json, "description", item.description);
    json::putOptional(json, "content", item.content);
    json::putOptional(json, "status", item.status);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "creator_username", item.creatorUsername);
    json::putOptional(json, "participant_count", item.participantCount);
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "location", item.location);
    json::putOptional(json, "latitude", item.latitude);
    json::putOptional(json, "longitude", item.longitude);
    json::putOptional(json, "airport_name", item.airportName);
    json::putOptional(json, "icao_code", item.icaoCode);
    json::putOptional(json, "iata_code", item.iataCode);
    json::putOptional(json, "is_photography_group", item.isPhotographyGroup);
    json::putOptional(json, "is_online", item.isOnline);
    json::putOptional(json, "start_time", item.startTime);
    json::putOptional(json, "end_time", item.endTime);
    json::putOptional(json, "cover_path", item.coverPath);
    json::putOptional(json, "cover_thumbnail_url", item.coverThumbnailURL);
    json::putOptional(json, "cover_medium_url", item.coverMediumURL);
}

void from_json(const nlohmann::json& json, ActivitiesResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.activities = json::optional<QList<AdminActivityItem>>(json, "activities");
    out.message = json::optional<QString>(json, "message");
}

// Carries the same kind of items as ActivitiesResponse, but takes the list from "data" instead of
// "activities".
void from_json(const nlohmann::json& json, ActivitiesAllResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<QList<AdminActivityItem>>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

// ---- decision bodies -------------------------------------------------------------------------

nlohmann::ordered_json HandlePhotoBody::toJSON() const {
    // An ordered_json keeps keys as inserted, where the plain json type sorts them by name; moving
    // a line below therefore changes the text that is sent.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = id;
    body["action"] = action.toStdString();
    // PhotoReviewFlow always sets a list, even an empty one. Approving photo 7 with nothing ticked
    // begins with id 7, action "approve", an empty "reasons" array and "use_ai" false.
    putTextList(body, "reasons", reasons);
    body["use_ai"] = useAI;
    json::putOptional(body, "ai_confirmed_action", aiConfirmedAction);
    putTextList(body, "ai_confirmed_reasons", aiConfirmedReasons);
    return body;
}

// An appeal decision carries one optional reason text, where a photo decision carries a list of
// them.
nlohmann::ordered_json AppealHandleBody::toJSON() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = id;
    body["action"] = action.toStdString();
    json::putOptional(body, "reason", reason);
    return body;
}

// Only the id and the action are sent, so a decision on an activity carries no reason.
nlohmann::ordered_json ActivityHandleBody::toJSON() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = id;
    body["action"] = action.toStdString();
    return body;
}

} // namespace skyvane
