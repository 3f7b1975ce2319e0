// The staff console's account pages: the account list with generated accounts beside the seeded
// members, bans and upload suspensions (confirmed with the staff member's own password where the
// client sends it), and the upload quota with its bulk operations, each request id applied once.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;
using Json = nlohmann::ordered_json;

// Backs the staff account pages with one account list made of the seeded members and 240 generated
// accounts. Bans, suspensions and quota totals live in function-local statics outside
// SampleServer, so the route handlers and the free functions at the end work on the same data.
// addUserAdminRoutes resets and refills these statics before it registers the routes. Changes go
// through role and input checks first, and the list reads the resulting state anew for each
// request.
constexpr int kGeneratedAccounts = 240;
// Generated ids run from 1000 to 1239; seeded members need ids outside that range, because account
// states are keyed by id alone.
constexpr qint64 kGeneratedFirstID = 1000;

// An empty optional means not banned or not suspended, and the matching reason then has no
// meaning. The two restrictions are independent and can both be set.
struct SampleAccountState {
    std::optional<QString> bannedUntil; // "永久" for a permanent ban
    QString banReason;
    std::optional<QString> suspendedUntil;
    QString suspendReason;
};

struct SampleAccount {
    qint64 id = 0;
    QString username;
    QString email;
    QString role;
    QString createdAt;
    bool hasAvatar = false;
};

// Returns a reference to one map for the whole process, so changes persist between requests. An
// account without an entry counts as unrestricted.
QHash<qint64, SampleAccountState>& sampleAccountStates() {
    static QHash<qint64, SampleAccountState> states;
    return states;
}

QList<SampleAccount>& sampleGeneratedAccounts() {
    static QList<SampleAccount> accounts;
    return accounts;
}

// Running totals for the whole site, not per account; the bulk operations adjust them directly.
// Assigning a fresh object restores the starting figures and forgets the applied request ids.
struct SampleQuota {
    int weekUploads = 1284;
    double averageRemaining = 3.4567;
    int cardsGranted = 0;
    QSet<QString> appliedRequests;
};

SampleQuota& sampleQuota() {
    static SampleQuota quota;
    return quota;
}

bool maySampleWriteUsers(const SampleMember& member) {
    return member.role == u"admin" || member.role == u"senior_reviewer";
}

// Everyone who may write may also read; "reviewer" and "operations" can see the list but not
// change it.
bool maySampleReadUsers(const SampleMember& member) {
    return maySampleWriteUsers(member) || member.role == u"reviewer" || member.role == u"operations";
}

QString sampleUntil(int days) {
    return QDateTime::currentDateTime().addDays(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Returns 0 for anything unknown, and "permanent" is among those, so the caller has to tell the
// two apart.
int sampleDurationDays(const QString& duration) {
    return duration == u"1d" ? 1 : duration == u"1w" ? 7 : duration == u"1m" ? 30 : 0;
}

// Builds a new list on each call, seeded members first. Their creation day is 1 + id % 28, which
// is valid in any month: id 30 gives 2024-03-03.
QList<SampleAccount> sampleAllAccounts(const SampleData& data) {
    QList<SampleAccount> out;
    for (const SampleMember& member : data.members())
        out.append({member.id, member.username, member.email, member.role,
                    QStringLiteral("2024-03-%1 09:30:00").arg(1 + member.id % 28, 2, 10, QLatin1Char('0')),
                    true});
    out.append(sampleGeneratedAccounts());
    return out;
}

Json sampleAccountJson(const SampleAccount& account) {
    Json row = {{"id", account.id},
                {"username", utf8(account.username)},
                {"role", utf8(account.role)},
                {"created_at", utf8(account.createdAt)}};
    // An account without an avatar gets an explicit null, so the key is present in each row.
    row["avatar"] =
        account.hasAvatar ? Json(utf8(QStringLiteral("uploads/avatars/%1.jpg").arg(account.id))) : Json();
    // value() returns an empty state for an unknown id without adding an entry to the map.
    const SampleAccountState state = sampleAccountStates().value(account.id);
    row["is_banned"] = state.bannedUntil ? 1 : 0;
    row["status"] = state.bannedUntil ? "banned" : "active";
    // The end date and reason appear only while a ban is in force; is_banned and status are in
    // each row.
    if (state.bannedUntil) {
        row["banned_until"] = utf8(*state.bannedUntil);
        row["ban_reason"] = utf8(state.banReason);
    }
    row["is_upload_suspended"] = state.suspendedUntil ? 1 : 0;
    if (state.suspendedUntil) {
        row["upload_suspended_until"] = utf8(*state.suspendedUntil);
        row["upload_suspend_reason"] = utf8(state.suspendReason);
    }
    return row;
}

ScriptedReply listUsers(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (!maySampleReadUsers(*member))
        return failed(QStringLiteral("没有权限"), 403);
    const QString keyword = context.queryValue(QStringLiteral("keyword")).trimmed();
    Json users = Json::array();
    for (const SampleAccount& account : sampleAllAccounts(context.data())) {
        // A row stays when either the name or the e-mail contains the keyword, ignoring case, and
        // an empty keyword keeps all rows. The e-mail is searched although the rows do not contain
        // it.
        if (!keyword.isEmpty() && !account.username.contains(keyword, Qt::CaseInsensitive) &&
            !account.email.contains(keyword, Qt::CaseInsensitive))
            continue;
        users.push_back(sampleAccountJson(account));
    }
    return jsonReply({{"success", true}, {"users", users}});
}

// The account totals are constants that agree with each other, 248 + 12 = 260. The average divides
// by the same 260, so the starting 1284 uploads give about 4.94.
ScriptedReply quotaReply(bool success, const QString& message = {}) {
    const SampleQuota& quota = sampleQuota();
    Json body = {{"success", success}};
    if (!message.isEmpty())
        body["message"] = utf8(message);
    body["stats"] = {{"total_users", 260},
                     {"limited_users", 248},
                     {"unlimited_users", 12},
                     {"average_remaining", quota.averageRemaining},
                     {"average_uploads", double(quota.weekUploads) / 260.0},
                     {"week_uploads", quota.weekUploads}};
    return jsonReply(body);
}

ScriptedReply quotaStats(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (member->role != u"admin" && member->role != u"senior_reviewer")
        return failed(QStringLiteral("没有权限"), 403);
    return quotaReply(true);
}

// Refusals come in a fixed order: sign-in, role, body, password, form, and only then the test for
// a repeated id. A replay therefore still needs the right role and password.
ScriptedReply quotaOperation(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (member->role != u"admin")
        return failed(QStringLiteral("仅管理员可以操作"), 403);
    const std::optional<nlohmann::json> body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("请求格式错误"));
    if (stringMember(*body, "admin_password").value_or(QString()) != member->password)
        return failed(QStringLiteral("管理员密码错误"));
    const QString requestID = stringMember(*body, "request_id").value_or(QString());
    const QString action = stringMember(*body, "action").value_or(QString());
    const auto countIt = body->find("card_count");
    // A count that is missing, a string or a fraction becomes 0 and is refused by the range check
    // that follows.
    const int count = countIt != body->end() && countIt->is_number_integer() ? countIt->get<int>() : 0;
    // 36 is the length of a UUID written with hyphens; only the length is tested. The count must
    // lie between 1 and 20 for each action, so reset_all has to send one although it does not use
    // it.
    if (requestID.size() != 36 || count < 1 || count > 20)
        return failed(QStringLiteral("请求格式错误"));
    SampleQuota& quota = sampleQuota();
    // A retried request is answered as if it were new, but changes nothing twice.
    if (quota.appliedRequests.contains(requestID))
        return quotaReply(true, QStringLiteral("该操作已完成"));
    if (action == u"reset_all") {
        quota.averageRemaining = 5;
    } else if (action == u"grant_cards") {
        // Each of the 260 accounts receives the cards: a count of 3 adds 780 cards and raises the
        // average by 3.
        quota.cardsGranted += count * 260;
        quota.averageRemaining += count;
    } else if (action == u"grant_selected") {
        const auto ids = body->find("user_ids");
        if (ids == body->end() || !ids->is_array() || ids->empty())
            return failed(QStringLiteral("请选择用户"));
        quota.cardsGranted += count * int(ids->size());
        // Only the selected accounts gain, so the rise is spread over all 260: 2 cards for 13
        // accounts raise the average by 26 / 260 = 0.1. The ids are counted, not looked up.
        quota.averageRemaining += double(count) * double(ids->size()) / 260.0;
    } else {
        return failed(QStringLiteral("未知操作"));
    }
    // Recorded only after an action was applied. The refusals above return earlier, so a corrected
    // request may reuse its id.
    quota.appliedRequests.insert(requestID);
    return quotaReply(true, QStringLiteral("操作成功"));
}

} // namespace

bool sampleAccountExists(const SampleData& data, qint64 id) {
    if (data.member(id))
        return true;
    const auto& generated = sampleGeneratedAccounts();
    return std::any_of(generated.begin(), generated.end(),
                       [id](const SampleAccount& a) { return a.id == id; });
}

// Creates the entry if there is none and otherwise replaces only the suspension, leaving a ban in
// place. The id is not checked here; sampleAccountExists is available for that.
void recordSampleUploadSuspension(qint64 userID, const QString& until, const QString& reason) {
    SampleAccountState& state = sampleAccountStates()[userID];
    state.suspendedUntil = until;
    state.suspendReason = reason;
}

// An empty result means the action is not one of the three handled here, so the caller can go on
// to other handlers. Any other result, refusals included, is the final reply.
std::optional<ScriptedReply> sampleUserAdminAction(RouteContext& context, const SampleMember& member,
                                                   const QString& action) {
    if (action != u"ban_user" && action != u"unban_user" && action != u"unsuspend_upload")
        return std::nullopt;
    if (!maySampleWriteUsers(member))
        return failed(QStringLiteral("没有权限"), 403);
    const std::optional<qint64> userID = integerText(context.formValue(QStringLiteral("user_id")));
    if (!userID || !sampleAccountExists(context.data(), *userID))
        return failed(QStringLiteral("用户不存在"));
    // operator[] may add an empty entry even if the request is refused later; that reads the same
    // as having no entry.
    SampleAccountState& state = sampleAccountStates()[*userID];
    // Lifting a ban needs no password and leaves an upload suspension in force, just as resuming
    // uploads leaves a ban.
    if (action == u"unban_user") {
        state.bannedUntil.reset();
        state.banReason.clear();
        return succeeded(QStringLiteral("已解除封禁"));
    }
    if (action == u"unsuspend_upload") {
        state.suspendedUntil.reset();
        state.suspendReason.clear();
        return succeeded(QStringLiteral("已恢复上传"));
    }
    if (context.formValue(QStringLiteral("admin_password")).value_or(QString()) != member.password)
        return failed(QStringLiteral("管理员密码错误"));
    const QString duration = context.formValue(QStringLiteral("ban_duration")).value_or(QString());
    const int days = sampleDurationDays(duration);
    // Zero days is accepted only for the exact word "permanent"; a missing or misspelt duration
    // stops here and cannot turn into a permanent ban.
    if (days == 0 && duration != u"permanent")
        return failed(QStringLiteral("未知的封禁时长"));
    const QString reason = context.formValue(QStringLiteral("ban_reason")).value_or(QString());
    // A reason of spaces alone is refused, but an accepted one is stored untrimmed.
    if (reason.trimmed().isEmpty())
        return failed(QStringLiteral("请填写原因"));
    // The state is written only after all checks, so a refused ban keeps an earlier one intact.
    // "1w" gives a local time 7 days ahead, and a new ban replaces the old end date and reason.
    state.bannedUntil = days == 0 ? QStringLiteral("永久") : sampleUntil(days);
    state.banReason = reason;
    return succeeded(QStringLiteral("已封禁"));
}

void SampleServer::addUserAdminRoutes() {
    // The statics outlive a server object, so they are emptied first; otherwise a second server in
    // the same process would start with old bans and duplicate accounts.
    sampleAccountStates().clear();
    sampleQuota() = SampleQuota();
    auto& generated = sampleGeneratedAccounts();
    generated.clear();
    static const char* const stems[] = {"spotter", "Planeview", "runway", "Apron",   "contrail",
                                        "tailfin", "Heavy",     "finals", "jetwash", "Gate"};
    static const char* const roles[] = {"user", "user", "user", "user", "user", "user", "reviewer", "user"};
    for (int i = 0; i < kGeneratedAccounts; ++i) {
        SampleAccount account;
        account.id = kGeneratedFirstID + i;
        // The stem changes with each account and the number after every ten, which keeps the names
        // unique: index 13 becomes Apron2.
        account.username = QString::fromLatin1(stems[i % 10]) + QString::number(i / 10 + 1);
        account.email = account.username.toLower() + QStringLiteral("@example.net");
        account.role = QString::fromLatin1(roles[i % 8]);
        // Days stay within 1 to 28, so each month accepts them; index 13 gives 2025-02-14.
        account.createdAt = QStringLiteral("2025-%1-%2 12:00:00")
                                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        account.hasAvatar = false;
        generated.append(account);
        // Bans indexes 5, 42, 79 and so on. Index 42 is overwritten after the loop with a ban and
        // a suspension together, so that assignment must stay behind the loop.
        if (i % 37 == 5)
            sampleAccountStates()[account.id] = {
                QStringLiteral("2027-01-15 00:00:00"), QStringLiteral("发布广告"), std::nullopt, {}};
        // Suspends indexes 7, 30, 53 and so on. Going through the reference sets only the
        // suspension fields and would keep a ban set just before.
        if (i % 23 == 7) {
            SampleAccountState& state = sampleAccountStates()[account.id];
            state.suspendedUntil = QStringLiteral("2026-12-30 18:00:00");
            state.suspendReason = QStringLiteral("重复上传");
        }
    }
    // One account both banned and suspended, for the inspector's two sections.
    sampleAccountStates()[kGeneratedFirstID + 42] = {QStringLiteral("永久"), QStringLiteral("冒用他人作品"),
                                                     QStringLiteral("2026-12-31 00:00:00"),
                                                     QStringLiteral("水印不符")};
    addRoute("GET", QStringLiteral("api/get_users.php"), listUsers);
    addRoute("GET", QStringLiteral("api/admin_upload_quota.php"), quotaStats);
    addRoute("POST", QStringLiteral("api/admin_upload_quota.php"), quotaOperation);
}

} // namespace skyvane::sample
