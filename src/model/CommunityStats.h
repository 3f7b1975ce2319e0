#pragma once

// The figures of the home page: the community's and the member's own. Counters and rates are
// read leniently; identities, texts, lists and the partial-day flag strictly. Keys are camel case.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// A reviewer who is online.
struct CommunityReviewerProfile {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatar;
};

struct CommunityStats {
    std::optional<qint64> galleryPhotos;
    std::optional<qint64> registeredUsers;
    std::optional<qint64> onlineReviewers;
    std::optional<qint64> pendingPhotos;
    std::optional<qint64> galleryTodayDelta;
    std::optional<qint64> registeredTodayDelta;
    std::optional<bool> growthPartialDay;
    std::optional<QList<CommunityReviewerProfile>> onlineReviewerProfiles;
    std::optional<qint64> priorityPendingPhotos;
    std::optional<double> reviewedPerHour;
    std::optional<qint64> totalPhotos;
    std::optional<qint64> approvedPhotos;
    std::optional<qint64> featuredPhotos;
    std::optional<qint64> uploadedPhotos;
    std::optional<qint64> rejectedPhotos;
    std::optional<double> passRate;
    std::optional<qint64> appealCount;
    std::optional<double> appealPassRate;
    std::optional<QString> scope;
};

struct CommunityStatsResponse {
    bool success = false;
    std::optional<CommunityStats> data;
    std::optional<QString> scope;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, CommunityReviewerProfile& out);
void from_json(const nlohmann::json& json, CommunityStats& out);
void from_json(const nlohmann::json& json, CommunityStatsResponse& out);

} // namespace skyvane
