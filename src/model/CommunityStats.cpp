/*
 * Reads the home page's figures from JSON, from the reply's outer shell down to the profiles of
 * online reviewers. Each reader first insists on an object and then fills its record key by key,
 * without checking the figures against one another.
 */
#include "model/CommunityStats.h"

#include "model/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& json, CommunityReviewerProfile& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
}

// No figure is required, so an empty object reads as a record with nothing set. An unset counter
// is not 0; whoever shows it has to decide what absence looks like.
void from_json(const nlohmann::json& json, CommunityStats& out) {
    json::requireObject(json);
    out.galleryPhotos = json::intOrTextOrReal(json, "galleryPhotos");
    out.registeredUsers = json::intOrTextOrReal(json, "registeredUsers");
    out.onlineReviewers = json::intOrTextOrReal(json, "onlineReviewers");
    out.pendingPhotos = json::intOrTextOrReal(json, "pendingPhotos");
    out.galleryTodayDelta = json::intOrTextOrReal(json, "galleryTodayDelta");
    out.registeredTodayDelta = json::intOrTextOrReal(json, "registeredTodayDelta");
    out.growthPartialDay = json::optional<bool>(json, "growthPartialDay");
    out.onlineReviewerProfiles =
        json::optional<QList<CommunityReviewerProfile>>(json, "onlineReviewerProfiles");
    out.priorityPendingPhotos = json::intOrTextOrReal(json, "priorityPendingPhotos");
    // Rates use the reader for real numbers and land in a double, so 12.5 keeps its fraction; the
    // counters around them are whole numbers.
    out.reviewedPerHour = json::realOrIntOrText(json, "reviewedPerHour");
    out.totalPhotos = json::intOrTextOrReal(json, "totalPhotos");
    out.approvedPhotos = json::intOrTextOrReal(json, "approvedPhotos");
    out.featuredPhotos = json::intOrTextOrReal(json, "featuredPhotos");
    out.uploadedPhotos = json::intOrTextOrReal(json, "uploadedPhotos");
    out.rejectedPhotos = json::intOrTextOrReal(json, "rejectedPhotos");
    out.passRate = json::realOrIntOrText(json, "passRate");
    out.appealCount = json::intOrTextOrReal(json, "appealCount");
    out.appealPassRate = json::realOrIntOrText(json, "appealPassRate");
    out.scope = json::optional<QString>(json, "scope");
}

// A refusal can come without data, so only the flag is required. Success does not promise data
// either: test both before using the figures.
void from_json(const nlohmann::json& json, CommunityStatsResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<CommunityStats>(json, "data");
    // Read apart from the scope inside the data; neither fills in for the other, and the two may
    // differ.
    out.scope = json::optional<QString>(json, "scope");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
