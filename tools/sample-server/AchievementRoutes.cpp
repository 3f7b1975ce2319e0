// A member's achievements: the sixteen badges the client draws plus one the client has no picture
// for, some held and some not, with rarities and unlock times. Any member's list can be asked for;
// progress differs from member to member so two lists can be told apart.

#include "RouteContext.h"
#include "SampleData.h"
#include "SampleServer.h"

namespace skyvane::sample {

namespace {

struct SampleAchievement {
    const char* key;
    const char* title;
    const char* requirement;
    int target;
    double rarity; // below 0: the server has no figure
};

constexpr SampleAchievement kSampleAchievements[] = {
    {"welcome", "欢迎加入", "注册并登录账号", 1, 96.4},
    {"first_upload", "首次上传", "上传第一张作品", 1, 71.25},
    {"approved_1", "初次过审", "累计 1 张作品通过审核", 1, 63.8},
    {"approved_10", "小有成就", "累计 10 张作品通过审核", 10, 31.07},
    {"appeal_1", "据理力争", "成功申诉 1 次", 1, 8.5},
    {"featured_1", "精选作品", "1 张作品被评为精选", 1, 4.12},
    {"approved_30", "渐入佳境", "累计 30 张作品通过审核", 30, 18.6},
    {"hot_10", "人气之星", "1 张作品获得 10 个赞", 10, 12.5},
    {"friends_10", "广结好友", "添加 10 位好友", 10, 9.33},
    {"activity_1", "活动参与者", "参加 1 次社区活动", 1, 22.0},
    {"daily_5", "连续打卡", "连续 5 天登录", 5, 15.75},
    {"approved_50", "拍机达人", "累计 50 张作品通过审核", 50, 10.2},
    {"approved_100", "百图成就", "累计 100 张作品通过审核", 100, 5.01},
    {"approved_200", "拍机专家", "累计 200 张作品通过审核", 200, 2.3},
    {"approved_300", "拍机大师", "累计 300 张作品通过审核", 300, 0.0},
    {"six_months", "半年老友", "注册满六个月", 180, -1},
    {"night_owl", "夜航观察员", "上传 5 张夜间拍摄的作品", 5, 1.5},
};

nlohmann::ordered_json sampleAchievementItems(qint64 memberID) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    int index = 0;
    for (const SampleAchievement& row : kSampleAchievements) {
        // The member's progress: every member holds the first few; the rest vary with the id.
        const qint64 current = index < 3 ? row.target : (row.target * ((memberID * 7 + index * 3) % 13)) / 10;
        const bool unlocked = current >= row.target;
        nlohmann::ordered_json item{
            {"id", row.key},          {"title", row.title},       {"requirement", row.requirement},
            {"current", current},     {"target", row.target},     {"unlocked", unlocked},
            {"unlocked_at", nullptr}, {"rarity_percent", nullptr}};
        if (unlocked)
            item["unlocked_at"] = QStringLiteral("2026-%1-%2 09:30")
                                      .arg(1 + index % 12, 2, 10, QLatin1Char('0'))
                                      .arg(1 + index * 3 % 28, 2, 10, QLatin1Char('0'))
                                      .toStdString();
        if (row.rarity >= 0)
            item["rarity_percent"] = row.rarity;
        items.push_back(std::move(item));
        ++index;
    }
    return items;
}

test::ScriptedReply achievementsRead(RouteContext& context) {
    if (!context.member())
        return unauthorized();
    // Without "user_id" the list is the signed-in member's own.
    const QString askedText = context.queryValue(QStringLiteral("user_id"));
    const std::optional<qint64> asked =
        askedText.isEmpty() ? std::optional<qint64>(context.member()->id) : integerText(askedText);
    if (!asked || !context.data().member(*asked))
        return jsonReply(
            {{"success", false}, {"user_id", asked.value_or(0)}, {"items", nlohmann::ordered_json::array()}});
    return jsonReply({{"success", true}, {"user_id", *asked}, {"items", sampleAchievementItems(*asked)}});
}

} // namespace

void SampleServer::addAchievementRoutes() {
    addRoute("GET", QStringLiteral("api/achievements.php"),
             [](RouteContext& context) { return achievementsRead(context); });
}

} // namespace skyvane::sample
