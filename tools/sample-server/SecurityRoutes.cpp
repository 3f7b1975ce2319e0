// The signed-in devices of a member and the account deletion flow. Every deletion code this
// local server "sends" is the same one as in the other e-mail flows (listed in the README).

#include "RouteContext.h"
#include "SampleImageRenderer.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QTimeZone>

#include <array>
#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

constexpr const char* kDeletionCode = "2468";
// Ten minutes, counted from the authentication step; no later step moves the deadline.
constexpr qint64 kDeletionFlowSeconds = 600;

// One member's progress towards deletion, kept under a random token that the client sends back at
// each step. On the password road codeSent must be set before a code is accepted, and a correct
// code sets verified; deletionConfirm() asks for verified alone.
struct DeletionFlow {
    // The member who authenticated; requesterFlow() hides the flow from others.
    qint64 memberID = 0;
    bool codeSent = false;
    bool verified = false; // the Apple road is verified at once
    // In UTC, like the time it is compared with.
    QDateTime expires;
};

using DeletionFlows = QHash<QString, DeletionFlow>;

// The time in Shanghai whatever the host's own zone, as text in the same form as the seeded device
// times: 13:37:05 UTC reads 21:37:05.
QString serverNow() {
    return QDateTime::currentDateTime()
        .toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Shanghai")))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "sample_user@sample.skyvane.example" → "s***r@sample.skyvane.example".
QString maskedAddress(const QString& email) {
    const qsizetype at = email.indexOf(u'@');
    // Covers both a missing @ (-1) and an address that starts with one (0), where there is no
    // local part to show.
    if (at <= 0)
        return QStringLiteral("***");
    const QString local = email.left(at);
    const QString head = local.left(1);
    // The last letter shows just from three letters up; with two, first and last together would
    // give the whole name away: "ab@" becomes "a***@".
    const QString tail = local.size() > 2 ? local.right(1) : QString();
    return head + QStringLiteral("***") + tail + email.mid(at);
}

// Stores the flow under a new token and returns that token. Four 32-bit words from the system
// generator are 16 bytes, so the token has 32 hex digits.
QString newDeletionFlow(DeletionFlows& flows, DeletionFlow flow) {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words))).toHex());
    // Set here, so a deadline already in the flow passed in is overwritten.
    flow.expires = QDateTime::currentDateTimeUtc().addSecs(kDeletionFlowSeconds);
    flows.insert(token, flow);
    return token;
}

// The requester's live flow named in the body; expired flows are forgotten.
DeletionFlow* requesterFlow(DeletionFlows& flows, const std::optional<QString>& token, qint64 memberID) {
    if (!token)
        return nullptr;
    // The pointer returned below leads into the hash, so it must not be used after the hash is
    // changed.
    const auto it = flows.find(*token);
    if (it == flows.end())
        return nullptr;
    // Expiry is checked when a flow is looked up; one that is never asked for again stays in the
    // hash.
    if (it->expires < QDateTime::currentDateTimeUtc()) {
        flows.erase(it);
        return nullptr;
    }
    // Another member's token looks the same to the caller as an unknown one, and that flow is left
    // as it is.
    return it->memberID == memberID ? &*it : nullptr;
}

// The member's devices whose sign-in still holds.
QList<SampleDevice*> liveDevices(SampleData& data, qint64 memberID) {
    // Holds pointers into data.devices(), valid until that list changes.
    QList<SampleDevice*> out;
    for (SampleDevice& device : data.devices()) {
        // A device entry can outlive its token, so the token must still lead to the same member
        // for the device to count.
        const SampleMember* holder = data.memberForToken(device.token);
        if (device.memberID == memberID && holder && holder->id == memberID)
            out.append(&device);
    }
    return out;
}

ScriptedReply listDevices(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const QString token = context.bearerToken().value_or(QString());
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (SampleDevice* device : liveDevices(context.data(), member->id)) {
        // The requesting device is in use right now, so its time is renewed before it goes into
        // the reply.
        if (device->token == token)
            device->lastActiveAt = serverNow();
        devices.push_back({{"id", utf8(device->id)},
                           {"name", utf8(device->name)},
                           {"last_active_at", utf8(device->lastActiveAt)},
                           {"is_current", device->token == token}});
    }
    return jsonReply({{"success", true}, {"user_id", member->id}, {"devices", devices}});
}

// Signs one of the member's devices out, by removing its entry and revoking its token. The device
// may be the one that asks; revoked_current then tells the client that its own sign-in has ended.
ScriptedReply revokeDevice(RouteContext& context) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    if (context.formValue(QStringLiteral("action")) != QStringLiteral("revoke"))
        return failed(QStringLiteral("未知操作"));
    // The client names the account it believes it is signed in to, so that a request prepared
    // under one account does not act on another.
    if (integerText(context.formValue(QStringLiteral("expected_user_id"))) != member->id)
        return failed(QStringLiteral("登录账号已变化，请重新操作"));
    const QString deviceID = context.formValue(QStringLiteral("device_id")).value_or(QString());
    // Searches live devices only, so a second request for the same sign-in ends in the failure
    // below.
    for (SampleDevice* device : liveDevices(context.data(), member->id)) {
        if (device->id != deviceID)
            continue;
        // Both values are taken before the removal, since device points into the list that
        // removeIf() changes. For the same reason the loop returns straight afterwards.
        const bool current = device->token == context.bearerToken();
        const QString token = device->token;
        context.data().devices().removeIf([&token](const SampleDevice& d) { return d.token == token; });
        context.data().revokeToken(token);
        return jsonReply({{"success", true}, {"user_id", member->id}, {"revoked_current", current}});
    }
    return failed(QStringLiteral("设备不存在或已退出"));
}

// First step of the deletion: proves who is asking and opens a flow. An Apple token, if present,
// decides the road and the password is not looked at; otherwise the password must match, and a
// missing one does not.
ScriptedReply deletionAuthenticate(RouteContext& context, DeletionFlows& flows) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("请求格式错误"), 400);
    // Counts as a success with locked set, but opens no flow, so the later steps have nothing to
    // work on.
    if (member->role == u"admin")
        return jsonReply({{"success", true},
                          {"locked", true},
                          {"message", "管理员账号不能在客户端注销，请联系站点负责人。"}});
    DeletionFlow flow;
    flow.memberID = member->id;
    const auto appleToken = stringMember(*body, "apple_identity_token");
    if (appleToken) {
        if (!member->usesAppleSignIn || appleToken->isEmpty())
            return failed(QStringLiteral("Apple 身份验证失败"));
        // No e-mail code is needed on this road: deletionConfirm() can follow at once.
        flow.verified = true;
    } else if (stringMember(*body, "password") != member->password) {
        return failed(QStringLiteral("密码错误"));
    }
    const QString token = newDeletionFlow(flows, flow);
    return jsonReply({{"success", true},
                      {"flow", utf8(token)},
                      {"email", utf8(member->email)},
                      {"email_masked", utf8(maskedAddress(member->email))},
                      {"uses_apple_sign_in", member->usesAppleSignIn},
                      {"locked", false}});
}

// Second step on the password road. It marks the code as sent and may be repeated while the flow
// lives; the code itself is the constant kDeletionCode.
ScriptedReply deletionSendCode(RouteContext& context, DeletionFlows& flows) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    const auto token = body ? stringMember(*body, "flow") : std::nullopt;
    DeletionFlow* flow = requesterFlow(flows, token, member->id);
    if (!flow)
        return failed(QStringLiteral("验证已过期，请重新验证身份"));
    flow->codeSent = true;
    // Reading *token is valid here because requesterFlow() returns a flow only for a token that is
    // present.
    return jsonReply({{"success", true},
                      {"flow", utf8(*token)},
                      {"email", utf8(maskedAddress(member->email))},
                      {"expires_in", kDeletionFlowSeconds}});
}

ScriptedReply deletionVerifyCode(RouteContext& context, DeletionFlows& flows) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    // Without a body there is no token and so no flow, which is why *body can be read after the
    // next check.
    DeletionFlow* flow = requesterFlow(flows, body ? stringMember(*body, "flow") : std::nullopt, member->id);
    if (!flow || !flow->codeSent)
        return failed(QStringLiteral("验证码已过期，请重新获取"));
    // A wrong code changes nothing in the flow, so the member can try again until it expires.
    if (stringMember(*body, "code") != QLatin1String(kDeletionCode))
        return failed(QStringLiteral("验证码错误"));
    flow->verified = true;
    return succeeded(QStringLiteral("验证成功"));
}

// Last step: removes the member with all their devices and sign-ins. The flow must be verified, by
// the code or by the Apple road.
ScriptedReply deletionConfirm(RouteContext& context, DeletionFlows& flows) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    const auto token = body ? stringMember(*body, "flow") : std::nullopt;
    DeletionFlow* flow = requesterFlow(flows, token, member->id);
    if (!flow || !flow->verified)
        return failed(QStringLiteral("验证已过期，请重新验证身份"));
    // Copied because member points to the entry that is removed further down.
    const qint64 memberID = member->id;
    // The token works once; from here on flow points to a removed entry and must not be used.
    flows.remove(*token);
    SampleData& data = context.data();
    // Tokens are revoked first, as they are read from the entries that the next statement removes.
    for (const SampleDevice& device : std::as_const(data.devices())) {
        if (device.memberID == memberID)
            data.revokeToken(device.token);
    }
    data.devices().removeIf([memberID](const SampleDevice& device) { return device.memberID == memberID; });
    // Tokens not listed as devices die with the member: none of them finds it any more.
    data.members().removeIf([memberID](const SampleMember& m) { return m.id == memberID; });
    return succeeded(QStringLiteral("账号已注销"));
}

} // namespace

// Adds the sign-in described by the request's body to the device list. Entries are replaced by
// member and device id together, so another member on the same device keeps theirs. A sign-in
// without a device id replaces nothing and gets an entry of its own.
void recordSignIn(RouteContext& context, qint64 memberID, const QString& token) {
    const auto body = context.jsonObject();
    SampleDevice device;
    device.id = (body ? stringMember(*body, "device_id") : std::nullopt).value_or(QString());
    device.name =
        (body ? stringMember(*body, "device_name") : std::nullopt).value_or(QStringLiteral("未知设备"));
    device.lastActiveAt = serverNow();
    device.token = token;
    device.memberID = memberID;
    SampleData& data = context.data();
    // The same installation signing in again replaces its earlier sign-in.
    for (const SampleDevice& earlier : std::as_const(data.devices())) {
        // The old token is revoked while its entry is still there to read; the removal below uses
        // the same condition.
        if (!device.id.isEmpty() && earlier.memberID == memberID && earlier.id == device.id)
            data.revokeToken(earlier.token);
    }
    data.devices().removeIf([&device](const SampleDevice& earlier) {
        return !device.id.isEmpty() && earlier.memberID == device.memberID && earlier.id == device.id;
    });
    data.devices().append(device);
}

void SampleServer::addSecurityRoutes() {
    // sample_user is already signed in on a second computer.
    SampleDevice other;
    other.id = QStringLiteral("6f1c2a4e-sample-study-desktop");
    other.name = QStringLiteral("书房的台式机");
    other.lastActiveAt = QStringLiteral("2026-12-14 21:37:05");
    // A real token, since liveDevices() leaves out a device whose token leads to no member.
    other.token = data_.issueToken(5);
    other.memberID = 5;
    data_.devices().append(other);

    // A member who signs in with Apple elsewhere (a password exists so the demo can sign in here).
    SampleMember apple = data_.members().last();
    // The copy keeps whatever is not set here from the last seeded member, so the member list must
    // not be empty.
    apple.id = 7;
    apple.username = QStringLiteral("sample_apple");
    apple.password = QStringLiteral("Sv-apple-2026");
    apple.email = QStringLiteral("sample_apple@sample.skyvane.example");
    apple.role = QStringLiteral("user");
    apple.bio = QString();
    apple.city = QString();
    apple.avatarColor = QColor(0x34, 0x49, 0x5e);
    apple.termsRevision = QString::fromLatin1(kCurrentTermsRevision);
    apple.usesAppleSignIn = true;
    data_.members().append(apple);
    // Drawn once, after the colour is set, and captured by value so the route can serve it for as
    // long as it exists.
    const QByteArray avatar = SampleImageRenderer::avatarJpeg(QStringLiteral("SA"), apple.avatarColor);
    addRoute("GET", apple.avatarPath(),
             [avatar](RouteContext&) { return ScriptedReply::bytes(avatar, "image/jpeg"); });

    // These two need no flow, so the functions serve as routes directly; the method tells listing
    // from revoking.
    addRoute("GET", QStringLiteral("api/mobile/login_devices.php"), listDevices);
    addRoute("POST", QStringLiteral("api/mobile/login_devices.php"), revokeDevice);
    // The four deletion routes share this one hash, and their copies of the pointer keep it alive
    // after this method returns. It lives in memory, so flows end with the server.
    auto flows = std::make_shared<DeletionFlows>();
    addRoute("POST", QStringLiteral("api/mobile/account_delete_authenticate.php"),
             [flows](RouteContext& context) { return deletionAuthenticate(context, *flows); });
    addRoute("POST", QStringLiteral("api/mobile/account_delete_send_code.php"),
             [flows](RouteContext& context) { return deletionSendCode(context, *flows); });
    addRoute("POST", QStringLiteral("api/mobile/account_delete_verify_code.php"),
             [flows](RouteContext& context) { return deletionVerifyCode(context, *flows); });
    addRoute("POST", QStringLiteral("api/mobile/account_delete_confirm.php"),
             [flows](RouteContext& context) { return deletionConfirm(context, *flows); });
}

} // namespace skyvane::sample
