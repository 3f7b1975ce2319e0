// The review team for administrators: its members' availability and roles.

#include "RouteContext.h"
#include "SampleServer.h"

#include <variant>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;
using Json = nlohmann::ordered_json;

// The same three roles as isSampleStaff in the photo routes. Keep the two in step, or someone
// could act as staff without being listed in the team.
bool onReviewTeam(const SampleMember& member) {
    return member.role == u"reviewer" || member.role == u"senior_reviewer" || member.role == u"admin";
}

// Takes only JSON integers: 5 is accepted, while "5" and 5.0 give no value, the same as a missing
// key.
std::optional<qint64> teamIntegerMember(const nlohmann::json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

// The signed-in administrator, or the reply that refuses the request.
std::variant<SampleMember*, ScriptedReply> teamAdministrator(RouteContext& context) {
    // Callers must look for the ScriptedReply first and return it; std::get for the member throws
    // if the variant holds the refusal.
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (member->role != u"admin")
        return failed(QStringLiteral("仅管理员可以操作"), 403);
    return member;
}

ScriptedReply reviewTeam(RouteContext& context) {
    auto admin = teamAdministrator(context);
    if (auto* refusal = std::get_if<ScriptedReply>(&admin))
        return *refusal;
    Json members = Json::array();
    for (const SampleMember& m : context.data().members()) {
        if (!onReviewTeam(m))
            continue;
        // Sample figures that stay stable per member and grow with the reviews done. Id 5 with 5
        // reviews gives 40 + 185 % 160 + 5 = 70, a daily average of 10.0.
        const qint64 week = 40 + (m.id * 37) % 160 + m.reviewsDone;
        // "version" is what the client must send back to updateTeamMember to show which state it
        // was editing.
        members.push_back({{"id", m.id},
                           {"username", utf8(m.username)},
                           {"avatar", utf8(m.avatarPath())},
                           {"role", utf8(m.role)},
                           {"availability", utf8(m.availability)},
                           {"version", m.teamVersion},
                           {"reviewed_count", week},
                           {"daily_average", double(week) / 7.0}});
    }
    return jsonReply({{"success", true}, {"members", members}});
}

// Changes a member's availability if the caller's version is still current. The password is
// checked again in addition to the sign-in, and nothing is written until every check has passed.
ScriptedReply updateTeamMember(RouteContext& context) {
    auto admin = teamAdministrator(context);
    if (auto* refusal = std::get_if<ScriptedReply>(&admin))
        return *refusal;
    const std::optional<nlohmann::json> body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("请求格式错误"), 400);
    // A missing password is an empty optional, which equals no string, so it is refused like a
    // wrong one.
    if (stringMember(*body, "admin_password") != std::get<SampleMember*>(admin)->password)
        return failed(QStringLiteral("管理员密码错误"));
    const std::optional<qint64> id = teamIntegerMember(*body, "user_id");
    const std::optional<qint64> version = teamIntegerMember(*body, "version");
    const std::optional<QString> availability = stringMember(*body, "availability");
    SampleMember* member = id ? context.data().member(*id) : nullptr;
    // The target must be on the review team already; a plain user is refused here even though
    // changeUserRole accepts one.
    if (!member || !onReviewTeam(*member) || !version || !availability)
        return failed(QStringLiteral("参数错误"), 400);
    if (*availability != u"active" && *availability != u"leave" && *availability != u"inactive")
        return failed(QStringLiteral("未知的在岗状态"));
    // Guards against overwriting a change the caller has not seen. If two administrators both read
    // version 4, the first save makes it 5 and the second, still sending 4, is refused.
    if (*version != member->teamVersion)
        return failed(QStringLiteral("该成员已被其他管理员修改，请刷新后重试"));
    member->availability = *availability;
    ++member->teamVersion;
    return succeeded(QStringLiteral("已更新"));
}

// Works on members outside the team too, which is how a user joins it; setting "user" or
// "operations" takes a member off the list in reviewTeam.
ScriptedReply changeUserRole(RouteContext& context) {
    auto admin = teamAdministrator(context);
    if (auto* refusal = std::get_if<ScriptedReply>(&admin))
        return *refusal;
    const std::optional<nlohmann::json> body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("请求格式错误"), 400);
    if (stringMember(*body, "admin_password") != std::get<SampleMember*>(admin)->password)
        return failed(QStringLiteral("管理员密码错误"));
    const std::optional<qint64> id = teamIntegerMember(*body, "user_id");
    const std::optional<QString> role = stringMember(*body, "role");
    // "admin" is left out on purpose of the check below: this route can neither grant that role
    // nor take it from someone who has it.
    static const QStringList roles = {QStringLiteral("user"), QStringLiteral("reviewer"),
                                      QStringLiteral("senior_reviewer"), QStringLiteral("operations")};
    SampleMember* member = id ? context.data().member(*id) : nullptr;
    if (!member || !role)
        return failed(QStringLiteral("参数错误"), 400);
    if (member->role == u"admin" || !roles.contains(*role))
        return failed(QStringLiteral("不能设置该权限"));
    member->role = *role;
    // No version is asked for here, but it still goes up, so an availability change based on the
    // earlier role is refused as outdated.
    ++member->teamVersion;
    return succeeded(QStringLiteral("权限已更新"));
}

} // namespace

// The team path serves the list by GET and the availability change by POST; roles have a path of
// their own.
void SampleServer::addReviewTeamRoutes() {
    addRoute("GET", QStringLiteral("api/admin_review_team.php"), reviewTeam);
    addRoute("POST", QStringLiteral("api/admin_review_team.php"), updateTeamMember);
    addRoute("POST", QStringLiteral("api/change_user_role.php"), changeUserRole);
}

} // namespace skyvane::sample
