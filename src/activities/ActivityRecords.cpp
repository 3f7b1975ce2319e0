/*
 * Turns the server's activity replies into typed records, and four of the records back into JSON.
 * A reply reader checks that it was given an object, takes flags and numbers through the decoders,
 * and reads its payload as a record or a list, which brings in the element's own from_json. Values
 * are gathered in a local and moved to the output last, so a read that throws leaves the caller's
 * object as it was. How strict a flag is depends on the reply: some demand a boolean, some treat
 * anything else as false, and some keep absent apart from false.
 */
#include "activities/ActivityRecords.h"

#include "model/JsonRead.h"
#include "model/RecordHash.h"
#include "net/Localization.h"

namespace skyvane {

namespace {

// A JSON boolean, else false: the loose "success" of most activity replies.
bool activityBooleanOrFalse(const nlohmann::json& object, std::string_view key) {
    // Texts and numbers count as false here, even "1" and 1; ActivityCreateResponse reads its flag
    // with decodeFlexibleBool instead.
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The one body behind the four ActivityDataListResponse overloads below, so their replies are read
// alike whatever the element. A missing read_only stays absent instead of becoming false.
template <class Element>
void readActivityDataList(const nlohmann::json& json, ActivityDataListResponse<Element>& out) {
    json::requireObject(json);
    ActivityDataListResponse<Element> reply;
    reply.success = activityBooleanOrFalse(json, "success");
    reply.message = json::optional<QString>(json, "message");
    reply.data = json::optional<QList<Element>>(json, "data");
    reply.readOnly = decodeFlexibleOptionalBool(json, "read_only");
    out = std::move(reply);
}

} // namespace

// A text gives none even when it reads "1" or "true", and so does a floating-point 1.0; a caller
// that must accept texts needs decodeFlexibleOptionalBool.
std::optional<bool> decodeOptionalBool(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>();
    // Comes before the signed case because is_number_integer is also true for unsigned values, and
    // one above the signed range has to be read as unsigned.
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() != 0;
    if (it->is_number_integer())
        return it->get<std::int64_t>() != 0;
    return std::nullopt;
}

std::optional<bool> decodeFlexibleOptionalBool(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // The kind is tested here, not the content: the text "no" passes and decodes to false, while
    // null or 0.5 gives none.
    if (it == object.end() || !(it->is_boolean() || it->is_number_integer() || it->is_string()))
        return std::nullopt;
    return decodeFlexibleBool(object, key);
}

// A missing role counts as a participant, but an empty text is a role like any other and comes
// back empty.
QString ActivityMemberItem::roleLabel() const {
    if (!role || *role == u"participant")
        return localizedText(QStringLiteral("参与者"));
    if (*role == u"owner")
        return localizedText(QStringLiteral("创建者"));
    if (*role == u"admin")
        return localizedText(QStringLiteral("活动管理员"));
    return *role;
}

// Takes in the same fields that operator== compares, as do the three hashes below. A field added
// to a record belongs here too, or items that differ only in it will collide.
size_t qHash(const ActivityJoinRequestItem& item, size_t seed) noexcept {
    return hashRecord(seed, item.id, item.activityID, item.applicantID, item.applicantName, item.title,
                      item.coverPath, item.createdAt);
}

size_t qHash(const ActivityApplicationItem& item, size_t seed) noexcept {
    return hashRecord(seed, item.id, item.activityID, item.requestStatus, item.title, item.coverPath,
                      item.creatorName, item.createdAt, item.decidedAt);
}

size_t qHash(const ActivityMemberItem& item, size_t seed) noexcept {
    return hashRecord(seed, item.id, item.userID, item.username, item.role, item.joinedAt);
}

size_t qHash(const ActivityChatMessage& item, size_t seed) noexcept {
    return hashRecord(seed, item.id, item.content, item.imagePath, item.createdAt, item.username,
                      item.userID);
}

// Ids may arrive as texts: "42" reads as 42. A missing or unreadable id becomes 0, so several such
// items would share it, whereas the other two ids stay absent.
void from_json(const nlohmann::json& json, ActivityJoinRequestItem& out) {
    json::requireObject(json);
    ActivityJoinRequestItem item;
    item.id = decodeFlexibleInt(json, "id").value_or(0);
    item.activityID = decodeFlexibleInt(json, "activity_id");
    item.applicantID = decodeFlexibleInt(json, "applicant_id");
    item.applicantName = json::optional<QString>(json, "applicant_name");
    item.title = json::optional<QString>(json, "title");
    item.coverPath = json::optional<QString>(json, "cover_path");
    item.createdAt = json::optional<QString>(json, "created_at");
    out = std::move(item);
}

void from_json(const nlohmann::json& json, ActivityApplicationItem& out) {
    json::requireObject(json);
    ActivityApplicationItem item;
    item.id = decodeFlexibleInt(json, "id").value_or(0);
    item.activityID = decodeFlexibleInt(json, "activity_id");
    item.requestStatus = json::optional<QString>(json, "request_status");
    item.title = json::optional<QString>(json, "title");
    item.coverPath = json::optional<QString>(json, "cover_path");
    item.creatorName = json::optional<QString>(json, "creator_name");
    item.createdAt = json::optional<QString>(json, "created_at");
    item.decidedAt = json::optional<QString>(json, "decided_at");
    out = std::move(item);
}

void from_json(const nlohmann::json& json, ActivityMemberItem& out) {
    json::requireObject(json);
    ActivityMemberItem item;
    // Read before id, which is derived from it: user_id 42 with id 7 gives id 42, while id 7 alone
    // gives id 7 and no userID.
    item.userID = decodeFlexibleInt(json, "user_id");
    // The user is the member: "id" counts only when the row names no user.
    item.id = item.userID ? *item.userID : decodeFlexibleInt(json, "id").value_or(0);
    item.username = json::optional<QString>(json, "username");
    item.role = json::optional<QString>(json, "role");
    item.joinedAt = json::optional<QString>(json, "joined_at");
    out = std::move(item);
}

void from_json(const nlohmann::json& json, ActivityChatMessage& out) {
    json::requireObject(json);
    ActivityChatMessage item;
    item.id = decodeFlexibleInt(json, "id").value_or(0);
    item.content = json::optional<QString>(json, "content");
    item.imagePath = json::optional<QString>(json, "image_path");
    item.createdAt = json::optional<QString>(json, "created_at");
    item.username = json::optional<QString>(json, "username");
    item.userID = decodeFlexibleInt(json, "user_id");
    out = std::move(item);
}

// Starts from a new object, so nothing the target held before survives. The keys are those
// from_json reads; a key renamed on one side must be renamed on the other for a written item to
// read back.
void to_json(nlohmann::json& json, const ActivityJoinRequestItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "activity_id", item.activityID);
    json::putOptional(json, "applicant_id", item.applicantID);
    json::putOptional(json, "applicant_name", item.applicantName);
    json::putOptional(json, "title", item.title);
    json::putOptional(json, "cover_path", item.coverPath);
    json::putOptional(json, "created_at", item.createdAt);
}

void to_json(nlohmann::json& json, const ActivityApplicationItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "activity_id", item.activityID);
    json::putOptional(json, "request_status", item.requestStatus);
    json::putOptional(json, "title", item.title);
    json::putOptional(json, "cover_path", item.coverPath);
    json::putOptional(json, "creator_name", item.creatorName);
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "decided_at", item.decidedAt);
}

// The id is written as derived, not as received: a row that came with id 7 and user_id 42 goes out
// with 42 under both keys.
void to_json(nlohmann::json& json, const ActivityMemberItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "user_id", item.userID);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "role", item.role);
    json::putOptional(json, "joined_at", item.joinedAt);
}

void to_json(nlohmann::json& json, const ActivityChatMessage& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    json::putOptional(json, "content", item.content);
    json::putOptional(json, "image_path", item.imagePath);
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "username", item.username);
    json::putOptional(json, "user_id", item.userID);
}

void from_json(const nlohmann::json& json, ActivityListResponse& out) {
    json::requireObject(json);
    ActivityListResponse reply;
    // Required, unlike in the activityBooleanOrFalse replies: a missing or non-boolean success
    // fails the whole read instead of counting as a refusal.
    reply.success = json::required<bool>(json, "success");
    reply.data = json::optional<QList<ActivityItem>>(json, "data");
    reply.message = json::optional<QString>(json, "message");
    out = std::move(reply);
}

void from_json(const nlohmann::json& json, ActivityDetailResponse& out) {
    json::requireObject(json);
    ActivityDetailResponse reply;
    reply.success = activityBooleanOrFalse(json, "success");
    reply.message = json::optional<QString>(json, "message");
    reply.data = json::optional<ActivityItem>(json, "data");
    // This count stands beside the record and is kept apart from the participantCount inside data,
    // so the two can differ.
    reply.participantCount = decodeFlexibleInt(json, "participant_count");
    // Integers are accepted beside booleans here, so 0 gives false, but a missing flag stays none
    // for the caller to tell apart.
    reply.joined = decodeOptionalBool(json, "joined");
    reply.joinPending = decodeOptionalBool(json, "join_pending");
    reply.role = json::optional<QString>(json, "role");
    reply.canDelete = decodeOptionalBool(json, "can_delete");
    out = std::move(reply);
}

// A separate overload per element type is what lets the JSON library find a reader, the template
// itself being local to this source.
void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityItem>& out) {
    readActivityDataList(json, out);
}

void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityJoinRequestItem>& out) {
    readActivityDataList(json, out);
}

void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityApplicationItem>& out) {
    readActivityDataList(json, out);
}

void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityChatMessage>& out) {
    readActivityDataList(json, out);
}

void from_json(const nlohmann::json& json, ActivityEligibilityResponse& out) {
    json::requireObject(json);
    ActivityEligibilityResponse reply;
    reply.success = activityBooleanOrFalse(json, "success");
    reply.message = json::optional<QString>(json, "message");
    // Stays absent when unreadable, so an unknown count is not mistaken for 0 photos.
    reply.approvedPhotoCount = decodeFlexibleInt(json, "approved_photo_count");
    reply.canCreatePhotographyGroup = decodeOptionalBool(json, "can_create_photography_group");
    out = std::move(reply);
}

void from_json(const nlohmann::json& json, ActivityCreateResponse& out) {
    json::requireObject(json);
    ActivityCreateResponse reply;
    // Looser than the other replies' success: 1, "1" and "TRUE" count as true as well.
    reply.success = decodeFlexibleBool(json, "success");
    reply.message = json::optional<QString>(json, "message");
    reply.activityID = decodeFlexibleInt(json, "activity_id");
    out = std::move(reply);
}

void from_json(const nlohmann::json& json, ActivityParticipantsUserResponse& out) {
    json::requireObject(json);
    ActivityParticipantsUserResponse reply;
    reply.success = json::required<bool>(json, "success");
    reply.message = json::optional<QString>(json, "message");
    reply.data = json::optional<QList<ActivityMemberItem>>(json, "data");
    out = std::move(reply);
}

} // namespace skyvane
