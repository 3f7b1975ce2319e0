#pragma once

// A member's achievements as "api/achievements.php" lists them, read strictly: a missing required
// member or one of another JSON type makes the whole reply undecodable.

#include "net/CancellationToken.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

struct MacAchievement {
    QString id; // the key that picks the badge's glyph
    QString title;
    QString requirement;
    qint64 current = 0;
    qint64 target = 0;
    bool unlocked = false;
    std::optional<QString> unlockedAt; // as the server writes it
    std::optional<double> rarityPercent;

    // The progress bar's total and value: the total is at least 1 and the value never passes it.
    qint64 progressTotal() const;
    qint64 progressValue() const;
    // "current/target" as received, unclamped.
    QString countText() const;

    friend bool operator==(const MacAchievement&, const MacAchievement&) = default;
};

struct MacAchievementsResponse {
    bool success = false;
    qint64 userID = 0;
    QList<MacAchievement> items;
};

void from_json(const nlohmann::json& json, MacAchievement& out);
void from_json(const nlohmann::json& json, MacAchievementsResponse& out);

// The achievements of one member, in the server's order. A refused reply, or one for another
// member, throws APIError::server with "成就加载失败，请重试"; errors of the request routine pass
// through unchanged.
QCoro::Task<QList<MacAchievement>> fetchAchievements(qint64 userID, CancellationToken cancel = {});

} // namespace skyvane
