// Sign-in, the current member, sign-out, terms consent, the short profile and the recommendation
// preference.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Handles the account side of the mobile API: a login trades an account and password for a token,
// and the later handlers find the member from the request and answer unauthorized when there is
// none. Handlers that change a member check the whole request first and then write straight
// through the member pointer, so a refused request changes nothing. Replies that carry a member
// are serialised after the write and so show the new state. addSessionRoutes binds each handler to
// its method and path.
nlohmann::ordered_json meReply(const SampleMember& member) {
    return {{"success", true}, {"user", member.toJson()}};
}

ScriptedReply login(RouteContext& context) {
    const auto body = context.jsonObject();
    // Without a JSON object body both fields stay empty, so a missing body and a missing field end
    // in the same 400 reply.
    const auto account = body ? stringMember(*body, "login") : std::nullopt;
    const auto password = body ? stringMember(*body, "password") : std::nullopt;
    if (!account || !password)
        return failed(QStringLiteral("请输入账号和密码"), 400);
    const SampleMember* member = context.data().memberByLogin(account->trimmed());
    // An unknown account and a wrong password share one message, so the reply does not tell which
    // of the two was wrong.
    if (!member || member->password != *password)
        return failed(QStringLiteral("账号或密码错误"));
    const QString token = context.data().issueToken(member->id);
    recordSignIn(context, member->id, token);
    // The date 30 days ahead is in UTC and goes into the reply only; issueToken is not given it.
    const QString expires =
        QDateTime::currentDateTimeUtc().addDays(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return jsonReply({{"success", true},
                      {"message", "登录成功"},
                      {"token", utf8(token)},
                      {"expires_at", utf8(expires)},
                      {"user", member->toJson()}});
}

ScriptedReply me(RouteContext& context) {
    const SampleMember* member = context.member();
    return member ? jsonReply(meReply(*member)) : unauthorized();
}

ScriptedReply logout(RouteContext& context) {
    // A request without a bearer token still gets success, so a client can sign out whatever state
    // it is in.
    if (const auto token = context.bearerToken())
        context.data().revokeToken(*token);
    return jsonReply({{"success", true}});
}

ScriptedReply termsConsent(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.formValue(QStringLiteral("agreed")) != QStringLiteral("1"))
        return failed(QStringLiteral("请先阅读并同意用户条款"));
    // The client names the account it showed the terms to. If the token now belongs to another
    // member, or the id is missing or not a number, consent is not recorded for the wrong account.
    if (integerText(context.formValue(QStringLiteral("expected_user_id"))) != member->id)
        return failed(QStringLiteral("登录账号已变化，请重新确认"));
    // Only consent to the current revision counts; a client that displayed older terms has to show
    // the new ones first.
    if (context.formValue(QStringLiteral("terms_revision")) != QString::fromLatin1(kCurrentTermsRevision))
        return failed(QStringLiteral("条款已更新，请阅读新版本后再确认"));
    member->termsRevision = QString::fromLatin1(kCurrentTermsRevision);
    auto reply = meReply(*member);
    reply["message"] = "已记录您对用户条款的同意";
    return jsonReply(reply);
}

ScriptedReply profile(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    const auto bio = body ? stringMember(*body, "bio") : std::nullopt;
    const auto city = body ? stringMember(*body, "city") : std::nullopt;
    // Both fields must be sent, even when only one of them changes, because both are overwritten
    // below.
    if (!bio || !city)
        return failed(QStringLiteral("资料格式错误"), 400);
    // QString::size counts UTF-16 units, so 200 passes, 201 is refused, and a character outside
    // the basic plane counts as two.
    if (bio->size() > 200)
        return failed(QStringLiteral("个人简介不能超过 200 个字"));
    if (city->size() > 40)
        return failed(QStringLiteral("城市不能超过 40 个字"));
    member->bio = *bio;
    member->city = *city;
    return jsonReply(
        {{"success", true}, {"message", "保存成功"}, {"data", member->toJson()}, {"user", member->toJson()}});
}

ScriptedReply recommendationRead(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    return jsonReply({{"success", true}, {"enabled", member->recommendations}});
}

ScriptedReply recommendationWrite(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.formValue(QStringLiteral("action")) != QStringLiteral("preference"))
        return failed(QStringLiteral("未知操作"));
    const auto enabled = context.formValue(QStringLiteral("enabled"));
    // A missing value equals neither string and is refused here, so the comparison with "1"
    // further down can treat everything else as off.
    if (enabled != QStringLiteral("1") && enabled != QStringLiteral("0"))
        return failed(QStringLiteral("参数错误"));
    if (integerText(context.formValue(QStringLiteral("expected_user_id"))) != member->id)
        return failed(QStringLiteral("登录账号已变化，请重新设置"));
    member->recommendations = enabled == QStringLiteral("1");
    return jsonReply({{"success", true}, {"enabled", member->recommendations}});
}

} // namespace

void SampleServer::addSessionRoutes() {
    addRoute("POST", QStringLiteral("api/mobile/login.php"), login);
    addRoute("GET", QStringLiteral("api/mobile/me.php"), me);
    addRoute("POST", QStringLiteral("api/mobile/logout.php"), logout);
    addRoute("POST", QStringLiteral("api/mobile/terms_consent.php"), termsConsent);
    addRoute("POST", QStringLiteral("api/mobile/profile.php"), profile);
    addRoute("GET", QStringLiteral("api/recommendation_behavior.php"), recommendationRead);
    addRoute("POST", QStringLiteral("api/recommendation_behavior.php"), recommendationWrite);
}

} // namespace skyvane::sample
