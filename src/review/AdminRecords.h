#pragma once

// The records of the staff console's administration calls and the staff statistics. All are read
// strictly: a required member must be present with its JSON kind, an optional one may be absent
// or null, and any other kind fails the whole reply. No numeric texts, no 0/1 for flags, no
// defaults.

#include "model/PhotoItem.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// ---- review team, users, featured list, announcement -----------------------------------------

// One reviewer row. `version` goes back unchanged with an availability change.
struct ReviewTeamMember {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatar;
    QString role;
    QString availability; // "active", "leave" or "inactive"
    qint64 version = 0;
    qint64 reviewed_count = 0;
    double daily_average = 0;

    friend bool operator==(const ReviewTeamMember&, const ReviewTeamMember&) = default;
};

struct ReviewTeamResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> window_start;
    std::optional<QString> window_end;
    std::optional<QList<ReviewTeamMember>> members; // absent: an empty team
};

struct AdminUserItem {
    qint64 id = 0;
    QString username;
    std::optional<QString> role;
    std::optional<QString> avatar;
    std::optional<QString> status;  // "banned" marks a banned account
    std::optional<qint64> isBanned; // 1 when banned
    std::optional<QString> bannedUntil;
    std::optional<QString> banReason;
    std::optional<QString> createdAt;
    std::optional<qint64> isUploadSuspended; // 1 when uploads are suspended
    std::optional<QString> uploadSuspendedUntil;
    std::optional<QString> uploadSuspendReason;

    friend bool operator==(const AdminUserItem&, const AdminUserItem&) = default;
};

struct AdminUsersResponse {
    bool success = false;
    std::optional<QList<AdminUserItem>> users;
    std::optional<QString> message;
};

struct FeaturedAdminResponse {
    bool success = false;
    std::optional<QList<FeaturedItem>> data;
    std::optional<QString> message;
};

struct AnnouncementData {
    std::optional<QString> bannerContent;
    std::optional<QString> popupContent;
    std::optional<bool> showBanner;

    friend bool operator==(const AnnouncementData&, const AnnouncementData&) = default;
};

struct AnnouncementResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<AnnouncementData> data;
};

// The role change posted to "api/change_user_role.php". The password confirms this one action
// and is not kept after the body is sent.
struct ChangeRoleBody {
    qint64 user_id = 0;
    QString role;
    QString admin_password;

    nlohmann::ordered_json toJSON() const;
};

namespace AdminAPI {
// The availability change posted to "api/admin_review_team.php".
struct Body {
    qint64 user_id = 0;
    QString availability;
    qint64 version = 0;
    QString admin_password;

    nlohmann::ordered_json toJSON() const;
};
} // namespace AdminAPI

// ---- staff statistics ------------------------------------------------------------------------

// One point of a chart series. Equal when the labels are equal and the values are both absent or
// equal (0 equals -0).
struct AdminStatsPoint {
    QString label;
    std::optional<double> value;

    friend bool operator==(const AdminStatsPoint&, const AdminStatsPoint&) = default;
};
size_t qHash(const AdminStatsPoint& point, size_t seed = 0) noexcept;

struct AdminStatsReviewSummary {
    std::optional<ReviewTeamMember> selfMember;
    std::optional<qint64> totalReviewed;
    std::optional<qint64> rejectedCount;
    std::optional<double> approvalRate; // percent
    std::optional<qint64> appealsHandled;
};

struct AdminStatsSiteSummary {
    std::optional<qint64> todayUploads;
    std::optional<double> todayPassRate;
    std::optional<qint64> totalUploads;
    std::optional<double> totalPassRate;
};

struct AdminStatsHubResponse {
    bool success = false;
    std::optional<AdminStatsReviewSummary> review;
    std::optional<AdminStatsSiteSummary> site;
};

struct AdminLeaderboardEntry {
    qint64 rank = 0;
    qint64 userID = 0;
    QString username;
    std::optional<QString> avatar;
    std::optional<QString> joinedAt;
    qint64 totalReviews = 0;
    bool isSelf = false;

    friend bool operator==(const AdminLeaderboardEntry&, const AdminLeaderboardEntry&) = default;
};
size_t qHash(const AdminLeaderboardEntry& entry, size_t seed = 0) noexcept;

struct AdminLeaderboardPayload {
    bool unlocked = false;
    std::optional<qint64> daysAsReviewer;
    std::optional<qint64> daysRequired;
    std::optional<QString> lockMessage;
    std::optional<QList<AdminLeaderboardEntry>> rankings;
};

struct AdminReviewDetailResponse {
    bool success = false;
    std::optional<QList<AdminStatsPoint>> reviewCountSeries;
    std::optional<QList<AdminStatsPoint>> reviewPassRateSeries;
    std::optional<QList<AdminStatsPoint>> appealCountSeries;
    std::optional<QList<AdminStatsPoint>> appealPassRateSeries;
    std::optional<AdminLeaderboardPayload> leaderboard;
    std::optional<AdminStatsReviewSummary> summary;
};

struct AdminSiteDetailResponse {
    bool success = false;
    std::optional<QString> range;
    std::optional<QString> mode;
    std::optional<AdminStatsSiteSummary> summary;
    std::optional<QList<AdminStatsPoint>> uploadSeries;
    std::optional<QList<AdminStatsPoint>> passRateSeries;
};

void from_json(const nlohmann::json& json, ReviewTeamMember& out);
void from_json(const nlohmann::json& json, ReviewTeamResponse& out);
void from_json(const nlohmann::json& json, AdminUserItem& out);
void to_json(nlohmann::json& json, const AdminUserItem& item);
void from_json(const nlohmann::json& json, AdminUsersResponse& out);
void from_json(const nlohmann::json& json, FeaturedAdminResponse& out);
void from_json(const nlohmann::json& json, AnnouncementData& out);
void to_json(nlohmann::json& json, const AnnouncementData& data);
void from_json(const nlohmann::json& json, AnnouncementResponse& out);
void from_json(const nlohmann::json& json, AdminStatsPoint& out);
void from_json(const nlohmann::json& json, AdminStatsReviewSummary& out);
void from_json(const nlohmann::json& json, AdminStatsSiteSummary& out);
void from_json(const nlohmann::json& json, AdminStatsHubResponse& out);
void from_json(const nlohmann::json& json, AdminLeaderboardEntry& out);
void from_json(const nlohmann::json& json, AdminLeaderboardPayload& out);
void from_json(const nlohmann::json& json, AdminReviewDetailResponse& out);
void from_json(const nlohmann::json& json, AdminSiteDetailResponse& out);

} // namespace skyvane
