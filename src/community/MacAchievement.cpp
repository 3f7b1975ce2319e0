/*
 * Decodes a member's achievements from JSON and fetches them from the server. The reply is read as
 * a MacAchievementsResponse through the two from_json() overloads, the outer one reading its list
 * by way of the inner. fetchAchievements() hands that list over only after checking the reply as a
 * whole. The progress helpers work on the numbers as decoded, which nothing here limits.
 */
#include "community/MacAchievement.h"

#include "model/JsonRead.h"
#include "net/APIRequest.h"
#include "net/Errors.h"
#include "net/Localization.h"

#include <algorithm>

namespace skyvane {

qint64 MacAchievement::progressTotal() const {
    // A target of 0 or less becomes 1, so a progress bar never gets an empty range.
    return std::max<qint64>(target, 1);
}

qint64 MacAchievement::progressValue() const {
    // With current 7 and target 5 this gives 5; a negative current passes through unchanged.
    return std::min(current, progressTotal());
}

QString MacAchievement::countText() const {
    return QString::number(current) + u'/' + QString::number(target);
}

void from_json(const nlohmann::json& json, MacAchievement& out) {
    json::requireObject(json);
    out.id = json::required<QString>(json, "id");
    out.title = json::required<QString>(json, "title");
    out.requirement = json::required<QString>(json, "requirement");
    out.current = json::required<qint64>(json, "current");
    out.target = json::required<qint64>(json, "target");
    out.unlocked = json::required<bool>(json, "unlocked");
    out.unlockedAt = json::optional<QString>(json, "unlocked_at");
    out.rarityPercent = json::optional<double>(json, "rarity_percent");
}

void from_json(const nlohmann::json& json, MacAchievementsResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.userID = json::required<qint64>(json, "user_id");
    out.items = json::required<QList<MacAchievement>>(json, "items");
}

QCoro::Task<QList<MacAchievement>> fetchAchievements(qint64 userID, CancellationToken cancel) {
    QueryItems query{{QStringLiteral("user_id"), QString::number(userID)}};
    auto fetching = getRecord<MacAchievementsResponse>(
        &APIClient::shared(), QStringLiteral("api/achievements.php"), std::move(query), std::move(cancel));
    MacAchievementsResponse reply = co_await std::move(fetching);
    if (!reply.success || reply.userID != userID)
        throw APIError::server(localizedText(QStringLiteral("成就加载失败，请重试")));
    co_return std::move(reply.items);
}

} // namespace skyvane
