/*
 * Turns the server's replies for staff administration and statistics into typed records, and turns
 * user rows, announcements and two change requests back into JSON. nlohmann::json finds the
 * from_json and to_json overloads by type, so a response reader only names the type of a member,
 * and nested records and lists go through their own reader. The readers return nothing, so a bad
 * member has to surface as an exception from the json helpers, and the members read before it stay
 * written in out. The two qHash overloads follow the equality of their records.
 */
#include "review/AdminRecords.h"

#include "model/JsonRead.h"
#include "model/RecordHash.h"

#include <nlohmann/json.hpp>

namespace skyvane {

// ---- review team, users, featured list, announcement -----------------------------------------

void from_json(const nlohmann::json& json, ReviewTeamMember& out) {
    // The kind is checked before the lookups by key, so an array or a string is refused here. The
    // quoted keys are the wire names and must stay as they are when a C++ member is renamed.
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.role = json::required<QString>(json, "role");
    out.availability = json::required<QString>(json, "availability");
    // Required, so that a missing version fails the read instead of leaving the struct's 0, which
    // AdminAPI::Body would then post as if the server had sent it. A row read with version 7 posts
    // 7.
    out.version = json::required<qint64>(json, "version");
    out.reviewed_count = json::required<qint64>(json, "reviewed_count");
    out.daily_average = json::required<double>(json, "daily_average");
}

// Only success is required, so a refusal such as {"success": false, "message": "..."} still reads
// and leaves members without a value. One malformed row fails the whole reply; rows are not
// skipped.
void from_json(const nlohmann::json& json, ReviewTeamResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.window_start = json::optional<QString>(json, "window_start");
    out.window_end = json::optional<QString>(json, "window_end");
    out.members = json::optional<QList<ReviewTeamMember>>(json, "members");
}

void from_json(const nlohmann::json& json, AdminUserItem& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.username = json::required<QString>(json, "username");
    out.role = json::optional<QString>(json, "role");
    out.avatar = json::optional<QString>(json, "avatar");
    out.status = json::optional<QString>(json, "status");
    // This flag travels as a number, unlike show_banner in the announcement: 1 is accepted and
    // true is refused.
    out.isBanned = json::optional<qint64>(json, "is_banned");
    out.bannedUntil = json::optional<QString>(json, "banned_until");
    out.banReason = json::optional<QString>(json, "ban_reason");
    out.createdAt = json::optional<QString>(json, "created_at");
    out.isUploadSuspended = json::optional<qint64>(json, "is_upload_suspended");
    out.uploadSuspendedUntil = json::optional<QString>(json, "upload_suspended_until");
    out.uploadSuspendReason = json::optional<QString>(json, "upload_suspend_reason");
}

// Mirrors the reader above key for key, so a written row can be read back. A member added to one
// side needs the same key and JSON kind on the other.
void to_json(nlohmann::json& json, const AdminUserItem& item) {
    json = nlohmann::json::object();
    json["id"] = item.id;
    // nlohmann::json has no built-in conversion for QString, so the text goes in as a UTF-8
    // std::string.
    json["username"] = item.username.toStdString();
    json::putOptional(json, "role", item.role);
    json::putOptional(json, "avatar", item.avatar);
    json::putOptional(json, "status", item.status);
    json::putOptional(json, "is_banned", item.isBanned);
    json::putOptional(json, "banned_until", item.bannedUntil);
    json::putOptional(json, "ban_reason", item.banReason);
    json::putOptional(json, "created_at", item.createdAt);
    json::putOptional(json, "is_upload_suspended", item.isUploadSuspended);
    json::putOptional(json, "upload_suspended_until", item.uploadSuspendedUntil);
    json::putOptional(json, "upload_suspend_reason", item.uploadSuspendReason);
}

// A missing or null users list stays without a value, while [] becomes an empty list, so a caller
// can tell the two replies apart.
void from_json(const nlohmann::json& json, AdminUsersResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.users = json::optional<QList<AdminUserItem>>(json, "users");
    out.message = json::optional<QString>(json, "message");
}

// Rows are held to the rules of the FeaturedItem reader, and a row it refuses fails this reply
// too.
void from_json(const nlohmann::json& json, FeaturedAdminResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<QList<FeaturedItem>>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

// No member is required, so {} is a valid announcement with nothing set. An absent show_banner
// stays distinct from false.
void from_json(const nlohmann::json& json, AnnouncementData& out) {
    json::requireObject(json);
    out.bannerContent = json::optional<QString>(json, "banner_content");
    out.popupContent = json::optional<QString>(json, "popup_content");
    out.showBanner = json::optional<bool>(json, "show_banner");
}

void to_json(nlohmann::json& json, const AnnouncementData& data) {
    // Matters when nothing is set: a fresh json value is null, and the reader above refuses null
    // where it accepts an empty object.
    json = nlohmann::json::object();
    json::putOptional(json, "banner_content", data.bannerContent);
    json::putOptional(json, "popup_content", data.popupContent);
    json::putOptional(json, "show_banner", data.showBanner);
}

// An announcement that is present but malformed fails the reply even when success is true; an
// absent one does not.
void from_json(const nlohmann::json& json, AnnouncementResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.data = json::optional<AnnouncementData>(json, "data");
}

// ordered_json keeps the order of insertion, so the body reads user_id, role, admin_password.
// Plain nlohmann::json would sort the keys and put admin_password first. The result holds the
// password as readable text, so it must not be logged or stored.
nlohmann::ordered_json ChangeRoleBody::toJSON() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["user_id"] = user_id;
    body["role"] = role.toStdString();
    body["admin_password"] = admin_password.toStdString();
    return body;
}

// The keys go out in the order written here. user_id and version are JSON numbers, while
// availability and the password are strings.
nlohmann::ordered_json AdminAPI::Body::toJSON() const {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["user_id"] = user_id;
    body["availability"] = availability.toStdString();
    body["version"] = version;
    body["admin_password"] = admin_password.toStdString();
    return body;
}

// ---- staff statistics ------------------------------------------------------------------------

size_t qHash(const AdminStatsPoint& point, size_t seed) noexcept {
    // Covers both members that the defaulted operator== compares. 0 and -0 compare equal, so they
    // must hash alike too, or a QSet could hold two equal points.
    return hashRecord(seed, point.label, point.value);
}

// Takes in the seven members the defaulted operator== compares. A member added to the record can
// be left out here without breaking lookups, but one that operator== ignores must not be hashed.
size_t qHash(const AdminLeaderboardEntry& e, size_t seed) noexcept {
    return hashRecord(seed, e.rank, e.userID, e.username, e.avatar, e.joinedAt, e.totalReviews, e.isSelf);
}

void from_json(const nlohmann::json& json, AdminStatsPoint& out) {
    json::requireObject(json);
    out.label = json::required<QString>(json, "label");
    // A point without a value keeps its label and stays empty instead of becoming 0: {"label":
    // "Mon", "value": null} reads as "Mon" with no value, so a gap in a series differs from a true
    // zero.
    out.value = json::optional<double>(json, "value");
}

void from_json(const nlohmann::json& json, AdminStatsReviewSummary& out) {
    json::requireObject(json);
    // Optional as a whole, strict inside: when self_member is present, it needs every required key
    // of ReviewTeamMember, such as version and daily_average, or the summary fails.
    out.selfMember = json::optional<ReviewTeamMember>(json, "self_member");
    out.totalReviewed = json::optional<qint64>(json, "total_reviewed");
    out.rejectedCount = json::optional<qint64>(json, "rejected_count");
    out.approvalRate = json::optional<double>(json, "approval_rate");
    out.appealsHandled = json::optional<qint64>(json, "appeals_handled");
}

void from_json(const nlohmann::json& json, AdminStatsSiteSummary& out) {
    json::requireObject(json);
    out.todayUploads = json::optional<qint64>(json, "today_uploads");
    out.todayPassRate = json::optional<double>(json, "today_pass_rate");
    out.totalUploads = json::optional<qint64>(json, "total_uploads");
    out.totalPassRate = json::optional<double>(json, "total_pass_rate");
}

// The two halves are independent: either may be absent without affecting the other, but a
// malformed one fails both.
void from_json(const nlohmann::json& json, AdminStatsHubResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.review = json::optional<AdminStatsReviewSummary>(json, "review");
    out.site = json::optional<AdminStatsSiteSummary>(json, "site");
}

void from_json(const nlohmann::json& json, AdminLeaderboardEntry& out) {
    json::requireObject(json);
    out.rank = json::required<qint64>(json, "rank");
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.userID = json::required<qint64>(json, "user_id");
    out.joinedAt = json::optional<QString>(json, "joined_at");
    out.totalReviews = json::required<qint64>(json, "total_reviews");
    out.isSelf = json::required<bool>(json, "is_self");
}

// unlocked alone is enough, so a locked board can arrive as {"unlocked": false} with no rankings.
// The reader does not check that the other members agree with the flag.
void from_json(const nlohmann::json& json, AdminLeaderboardPayload& out) {
    json::requireObject(json);
    out.unlocked = json::required<bool>(json, "unlocked");
    out.daysAsReviewer = json::optional<qint64>(json, "days_as_reviewer");
    out.daysRequired = json::optional<qint64>(json, "days_required");
    out.lockMessage = json::optional<QString>(json, "lock_message");
    out.rankings = json::optional<QList<AdminLeaderboardEntry>>(json, "rankings");
}

// The four series are read separately, and nothing here makes their lengths or labels match, so a
// caller must not pair points by index without checking.
void from_json(const nlohmann::json& json, AdminReviewDetailResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.reviewCountSeries = json::optional<QList<AdminStatsPoint>>(json, "review_count_series");
    out.reviewPassRateSeries = json::optional<QList<AdminStatsPoint>>(json, "review_pass_rate_series");
    out.appealCountSeries = json::optional<QList<AdminStatsPoint>>(json, "appeal_count_series");
    out.appealPassRateSeries = json::optional<QList<AdminStatsPoint>>(json, "appeal_pass_rate_series");
    out.leaderboard = json::optional<AdminLeaderboardPayload>(json, "leaderboard");
    out.summary = json::optional<AdminStatsReviewSummary>(json, "summary");
}

void from_json(const nlohmann::json& json, AdminSiteDetailResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.range = json::optional<QString>(json, "range");
    out.mode = json::optional<QString>(json, "mode");
    // Uses the same record as the site half of the hub reply, so a change to that reader affects
    // both replies.
    out.summary = json::optional<AdminStatsSiteSummary>(json, "summary");
    out.uploadSeries = json::optional<QList<AdminStatsPoint>>(json, "upload_series");
    out.passRateSeries = json::optional<QList<AdminStatsPoint>>(json, "pass_rate_series");
}

} // namespace skyvane
