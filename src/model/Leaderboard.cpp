/*
 * Builds the leaderboard reply by nested conversion: the response reads its data, the data reads
 * four boards, and each board's rows go through the entry overload. Each overload insists on a
 * JSON object before it touches a member. The caller's value is filled in place, so a failure
 * midway leaves it half written.
 */
#include "model/Leaderboard.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, LeaderboardEntry& out) {
    json::requireObject(json);
    // A row whose id reads as none gets 0, so several rows can share that id.
    out.id = json::intOrText(json, "id").value_or(0);
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.frameIcon = json::optional<QString>(json, "frame_icon");
    out.photoCount = json::intOrText(json, "photo_count");
    out.reviewCount = json::intOrText(json, "review_count");
    out.featuredCount = json::intOrText(json, "featured_count");
    out.likesCount = json::intOrText(json, "likes_count");
}

void from_json(const nlohmann::json& json, LeaderboardData& out) {
    json::requireObject(json);
    // Each board is optional by itself; one that was not sent stays none, distinct from an empty
    // list.
    out.approvedPhotos = json::optional<QList<LeaderboardEntry>>(json, "approvedPhotos");
    out.reviewedPhotos = json::optional<QList<LeaderboardEntry>>(json, "reviewedPhotos");
    out.featuredPhotos = json::optional<QList<LeaderboardEntry>>(json, "featuredPhotos");
    out.likedPhotographers = json::optional<QList<LeaderboardEntry>>(json, "likedPhotographers");
}

void from_json(const nlohmann::json& json, LeaderboardResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<LeaderboardData>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
