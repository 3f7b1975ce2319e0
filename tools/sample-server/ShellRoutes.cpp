// The application shell's endpoints: the sibling app's sign-in handoff and the push registration
// of a device.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// A one-time code of 43 URL-safe characters, like a PKCE verifier.
QString oneTimeCode() {
    // The alphabet has 26 + 26 + 10 + 2 = 64 characters, so bounded(64) yields indexes 0 to 63 and
    // never reaches the terminating zero. Changing the alphabet means changing that bound too.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString code;
    for (int i = 0; i < 43; ++i)
        code.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(64)]));
    return code;
}

// Checks run from the member through the action and client to the challenge, and the first failure
// decides the message. The challenge is only tested for its form; the code in the reply is drawn
// independently of it, fresh for each accepted request.
ScriptedReply handoff(RouteContext& context) {
    if (!context.member())
        return unauthorized();
    const auto body = context.jsonObject();
    if (!body || stringMember(*body, "action") != QStringLiteral("authorize"))
        return failed(QStringLiteral("请求格式错误"), 400);
    if (stringMember(*body, "client_id") != QStringLiteral("hangarly_ios"))
        return failed(QStringLiteral("未知的应用"));
    // Static, so the pattern is compiled once. The anchors make the length limits apply to the
    // whole text: 42 characters fail, 43 to 128 pass.
    static const QRegularExpression challengePattern(QStringLiteral("^[A-Za-z0-9_-]{43,128}$"));
    const auto challenge = stringMember(*body, "code_challenge");
    if (!challenge || !challengePattern.match(*challenge).hasMatch())
        return failed(QStringLiteral("登录请求无效，请从 Hangarly 重新发起"));
    return jsonReply({{"success", true}, {"code", utf8(oneTimeCode())}});
}

ScriptedReply pushRegister(RouteContext& context) {
    if (!context.member())
        return unauthorized();
    const auto body = context.jsonObject();
    // Only lower-case hexadecimal passes: "00ff" matches, "00FF" does not.
    static const QRegularExpression tokenPattern(QStringLiteral("^[0-9a-f]{2,400}$"));
    const auto token = body ? stringMember(*body, "device_token") : std::nullopt;
    const auto environment = body ? stringMember(*body, "environment") : std::nullopt;
    // The token is judged before the environment, so a request without a JSON body is reported as
    // an invalid device token.
    if (!token || !tokenPattern.match(*token).hasMatch())
        return failed(QStringLiteral("设备令牌无效"));
    if (environment != QStringLiteral("sandbox") && environment != QStringLiteral("production"))
        return failed(QStringLiteral("推送环境无效"));
    return succeeded(QStringLiteral("推送已开启"));
}

// Needs only a device_token string, without testing its form, and succeeds whether or not that
// device was registered before.
ScriptedReply pushUnregister(RouteContext& context) {
    if (!context.member())
        return unauthorized();
    const auto body = context.jsonObject();
    if (!body || !stringMember(*body, "device_token"))
        return failed(QStringLiteral("设备令牌无效"));
    return succeeded(QStringLiteral("推送已关闭"));
}

} // namespace

void SampleServer::addShellRoutes() {
    addRoute("POST", QStringLiteral("api/mobile/app_handoff_auth.php"), handoff);
    addRoute("POST", QStringLiteral("api/mobile/push_register.php"), pushRegister);
    addRoute("POST", QStringLiteral("api/mobile/push_unregister.php"), pushUnregister);
}

} // namespace skyvane::sample
