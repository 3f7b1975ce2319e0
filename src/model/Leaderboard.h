#pragma once

// The home page's leaderboards. A row's id and counts are read leniently, its name strictly; the
// board names are camel case, the row keys snake case.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct LeaderboardEntry {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatar;
    std::optional<QString> frameIcon;
    std::optional<qint64> photoCount;
    std::optional<qint64> reviewCount;
    std::optional<qint64> featuredCount;
    std::optional<qint64> likesCount;
};

struct LeaderboardData {
    std::optional<QList<LeaderboardEntry>> approvedPhotos;
    std::optional<QList<LeaderboardEntry>> reviewedPhotos;
    std::optional<QList<LeaderboardEntry>> featuredPhotos;
    std::optional<QList<LeaderboardEntry>> likedPhotographers;
};

struct LeaderboardResponse {
    bool success = false;
    std::optional<LeaderboardData> data;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, LeaderboardEntry& out);
void from_json(const nlohmann::json& json, LeaderboardData& out);
void from_json(const nlohmann::json& json, LeaderboardResponse& out);

} // namespace skyvane
