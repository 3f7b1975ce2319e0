/*
 * Turns server replies about profiles, privacy, avatar frames and account flows from JSON into
 * records, and writes the two request bodies that go the other way. Each reader first insists on a
 * JSON object and then copies it key by key, so a record is filled in one pass. Response readers
 * hand nested objects and lists to the readers of the inner records, which are chosen by the type
 * named in the template argument. Both writers live in templates, so nlohmann's sorted and ordered
 * JSON types get the same keys.
 */
#include "model/ProfileRecords.h"

#include "model/ImageAddress.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"

namespace skyvane {

namespace {

// Starting from a fresh object drops whatever json held before, so the body has exactly these two
// keys. An empty bio or city goes out as "" and is not left out.
template <class J> void writeUpdateBody(J& json, const SharedProfileUpdateBody& body) {
    json = J::object();
    json["bio"] = body.bio.toStdString();
    json["city"] = body.city.toStdString();
}

// The keys must stay the same as those in the SharedProfilePrivacy reader, since a record read
// from a reply is sent back through here. With ordered_json "discoverable" comes first; plain json
// sorts its keys and puts "allow_private_messages" first.
template <class J> void writePrivacy(J& json, const SharedProfilePrivacy& privacy) {
    json = J::object();
    json["discoverable"] = privacy.discoverable;
    json["allow_private_messages"] = privacy.allowPrivateMessages;
}

} // namespace

// The order in the list is the order of preference. The fallback is a relative path and passes
// through apiURL just like an address from the server, so callers get a QUrl in either case.
QUrl UserProfileInfo::avatarImageURL() const {
    const auto chosen = firstNonEmpty({avatarURL, avatar});
    return apiURL(chosen.value_or(QStringLiteral("images/default-avatar.png")));
}

// Only id and username are required. Fields are stored as they are read, so if a later read
// throws, out keeps the earlier ones and should be discarded.
void from_json(const nlohmann::json& json, UserProfileInfo& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.joinedAt = json::optional<QString>(json, "created_at");
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.avatarURL = json::optional<QString>(json, "avatar_url");
    out.role = json::optional<QString>(json, "role");
    out.roleLabel = json::optional<QString>(json, "role_label");
    out.frameIcon = json::optional<QString>(json, "frame_icon");
    out.canOpenPrivate = json::optional<bool>(json, "can_open_private");
    out.dmBlockedMessage = json::optional<QString>(json, "dm_blocked_message");
    out.bio = json::optional<QString>(json, "bio");
    out.city = json::optional<QString>(json, "city");
    out.backgroundURL = json::optional<QString>(json, "background_url");
    out.backgroundMediumURL = json::optional<QString>(json, "background_medium_url");
}

// No figure is required, and a missing one stays empty, which keeps it apart from a real 0.
void from_json(const nlohmann::json& json, UserProfileStats& out) {
    json::requireObject(json);
    out.approvedCount = json::optional<qint64>(json, "approved_count");
    out.rejectedCount = json::optional<qint64>(json, "rejected_count");
    out.totalCount = json::optional<qint64>(json, "total_count");
    out.passRate = json::optional<double>(json, "pass_rate");
}

// Only success is required, so a refusal that carries just a message still reads. A user object
// that is present must satisfy the UserProfileInfo reader, including its id and username.
void from_json(const nlohmann::json& json, UserProfileResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.user = json::optional<UserProfileInfo>(json, "user");
    out.stats = json::optional<UserProfileStats>(json, "stats");
    out.photos = json::optional<QList<PhotoItem>>(json, "photos");
}

void from_json(const nlohmann::json& json, UpdateProfileResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.username = json::optional<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
}

// Two overloads are needed because json and ordered_json are distinct types; both forward to the
// one template.
void to_json(nlohmann::json& json, const SharedProfileUpdateBody& body) {
    writeUpdateBody(json, body);
}
void to_json(nlohmann::ordered_json& json, const SharedProfileUpdateBody& body) {
    writeUpdateBody(json, body);
}

// Both switches are required so that a missing one is not mistaken for a switch that is off.
void from_json(const nlohmann::json& json, SharedProfilePrivacy& out) {
    json::requireObject(json);
    out.discoverable = json::required<bool>(json, "discoverable");
    out.allowPrivateMessages = json::required<bool>(json, "allow_private_messages");
}

void to_json(nlohmann::json& json, const SharedProfilePrivacy& privacy) {
    writePrivacy(json, privacy);
}
void to_json(nlohmann::ordered_json& json, const SharedProfilePrivacy& privacy) {
    writePrivacy(json, privacy);
}

// An empty privacy means that the reply brought no settings, which differs from a record with both
// switches off.
void from_json(const nlohmann::json& json, SharedProfilePrivacyResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.privacy = json::optional<SharedProfilePrivacy>(json, "privacy");
}

// The unlocked and active flags are read independently; nothing here checks that an active frame
// is also unlocked.
void from_json(const nlohmann::json& json, AvatarFrameItem& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.leaderboardType = json::required<QString>(json, "leaderboard_type");
    out.name = json::required<QString>(json, "name");
    out.description = json::optional<QString>(json, "description");
    out.icon = json::optional<QString>(json, "icon");
    out.isUnlocked = json::required<bool>(json, "is_unlocked");
    out.isActive = json::required<bool>(json, "is_active");
}

void from_json(const nlohmann::json& json, AvatarFramesListResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.data = json::optional<QList<AvatarFrameItem>>(json, "data");
}

// The flow token is optional even when success is true, so callers must test it before they go on
// to the next step.
void from_json(const nlohmann::json& json, FlowTokenResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.flow = json::optional<QString>(json, "flow");
    out.email = json::optional<QString>(json, "email");
    out.expiresIn = json::optional<qint64>(json, "expires_in");
}

// The two flags stay optional, so callers can tell an absent answer from false and must choose
// what absence means.
void from_json(const nlohmann::json& json, AccountDeleteAuthResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.flow = json::optional<QString>(json, "flow");
    out.email = json::optional<QString>(json, "email");
    out.emailMasked = json::optional<QString>(json, "email_masked");
    out.usesAppleSignIn = json::optional<bool>(json, "uses_apple_sign_in");
    out.locked = json::optional<bool>(json, "locked");
}

} // namespace skyvane
