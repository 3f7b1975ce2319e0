// Registration, the forgotten-password reset and the password change, each behind an e-mail
// code. No mail leaves this server: every code it "sends" is kSampleVerificationCode.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// The one code that every e-mail of this local server carries (listed in the README).
constexpr const char* kSampleVerificationCode = "2468";
// Used twice: newFlow adds it to the clock for the expiry, and flowReply reports it as
// "expires_in", so the countdown the client gets matches the check in liveFlow.
constexpr qint64 kFlowSeconds = 600;

// What the server remembers between sending a code and the last step. The client holds just the
// token that newFlow made; address, member and progress are read back from here, so a later
// request can't swap them.
struct AccountFlow {
    enum class Purpose { Register, Password };
    Purpose purpose = Purpose::Register;
    QString email;       // as the code went to it, lower case
    qint64 memberID = 0; // the password flows' member
    // Set by passwordVerify and required by setPassword. Registration checks its code in the same
    // request that creates the member, so there it stays false.
    bool verified = false;
    QDateTime expires;
};

using Flows = QHash<QString, AccountFlow>;

// One part of a multipart body. Whether filename is set, not whether it has text, tells a file
// from a text field: filename="" still counts as a file.
struct FormPart {
    QByteArray name;
    std::optional<QByteArray> filename;
    QByteArray contentType;
    QByteArray data;
};

// Finds a quoted parameter by its leading "; ", which keeps "name" from matching inside
// "filename". Gives an empty array when the parameter or its closing quote is missing.
QByteArray quotedParameter(const QByteArray& header, const QByteArray& key) {
    const qsizetype at = header.indexOf("; " + key + "=\"");
    if (at < 0)
        return {};
    // The 4 covers "; " before the key and =" after it. In Content-Disposition: form-data;
    // name="flow" the match is at 30, so the value starts at 30 + 4 + 4 = 38 and ends before the
    // quote at 42.
    const qsizetype start = at + key.size() + 4;
    const qsizetype end = header.indexOf('"', start);
    return end < 0 ? QByteArray() : header.mid(start, end - start);
}

// The parts of a multipart/form-data body; none when the body does not follow the layout.
std::optional<QList<FormPart>> multipartParts(const test::RecordedRequest& request) {
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    QByteArray boundary = type.mid(at + 9);
    // Further parameters may follow the boundary. They are cut first, so that the trimming and the
    // quote test below see the value alone.
    if (const qsizetype semicolon = boundary.indexOf(';'); semicolon >= 0)
        boundary.truncate(semicolon);
    boundary = boundary.trimmed();
    // The size test matters for a lone quote character, which both starts and ends with a quote
    // but has nothing to unwrap.
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        return std::nullopt;

    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    // Whatever comes before the first delimiter is skipped, as a multipart body may have a
    // preamble.
    qsizetype position = body.indexOf(delimiter);
    if (position < 0)
        return std::nullopt;
    QList<FormPart> parts;
    // On each pass position stands at the first byte of a delimiter. After it come either "--",
    // which ends the body, or a line break and another part; anything else refuses the whole body.
    while (true) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            return parts;
        if (body.mid(position, 2) != "\r\n")
            return std::nullopt;
        position += 2;
        // The line break before a delimiter belongs to the delimiter, so it is part of the search
        // text and stays out of the part's data. File bytes would otherwise gain two at the end.
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        if (next < 0)
            return std::nullopt;
        const QByteArray chunk = body.mid(position, next - position);
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        if (split < 0)
            return std::nullopt;
        FormPart part;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes
        // off.
        for (const QByteArray& line : chunk.left(split).split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.toLower().startsWith("content-disposition:")) {
                part.name = quotedParameter(header, "name");
                if (header.contains("; filename=\""))
                    part.filename = quotedParameter(header, "filename");
            } else if (header.toLower().startsWith("content-type:")) {
                // 13 is the length of "content-type:". The value is cut from the untouched header,
                // as only the comparison is done in lower case.
                part.contentType = header.mid(13).trimmed();
            }
        }
        if (part.name.isEmpty())
            return std::nullopt;
        // Skips the four bytes of the blank line between headers and data. The data is kept byte
        // for byte, since it may be an image.
        part.data = chunk.mid(split + 4);
        parts.append(part);
        // Steps over the line break that was found with the delimiter, so position is at a
        // delimiter again for the next pass.
        position = next + 2;
    }
}

// The first text part of that name wins. A missing field gives nullopt, while a field sent empty
// gives an empty string.
std::optional<QString> textPart(const QList<FormPart>& parts, const char* name) {
    for (const FormPart& part : parts) {
        if (part.name == name && !part.filename)
            return QString::fromUtf8(part.data);
    }
    return std::nullopt;
}

// The pointer leads into the given list, so that list must outlive it and stay unchanged.
const FormPart* filePart(const QList<FormPart>& parts, const char* name) {
    for (const FormPart& part : parts) {
        if (part.name == name && part.filename)
            return &part;
    }
    return nullptr;
}

bool plausibleEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

// Ignores case, so callers may pass the address as typed. The result points into the member list
// and must not be kept across an append to it.
SampleMember* memberByEmail(SampleData& data, const QString& email) {
    for (SampleMember& member : data.members()) {
        if (member.email.compare(email, Qt::CaseInsensitive) == 0)
            return &member;
    }
    return nullptr;
}

bool usernameTaken(const SampleData& data, const QString& username) {
    for (const SampleMember& member : data.members()) {
        if (member.username.compare(username, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The password rules the server checks again: six characters at least (code points, as the
// service counts them) and the same text twice.
std::optional<QString> passwordProblem(const std::optional<QString>& password,
                                       const std::optional<QString>& confirm) {
    // A missing field gets the same message as a short or differing password. When no problem is
    // returned both fields are known to be present, which is why callers may then dereference them
    // unchecked.
    if (!password || !confirm || password->toUcs4().size() < 6 || *password != *confirm)
        return QStringLiteral("两次输入的密码不一致或密码不足6位");
    return std::nullopt;
}

// Stores the flow under a fresh token and sets the expiry itself, so callers fill in just purpose,
// address and member. Four random 32-bit words are 16 bytes, or 32 hex digits.
QString newFlow(Flows& flows, AccountFlow flow) {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words))).toHex());
    flow.expires = QDateTime::currentDateTimeUtc().addSecs(kFlowSeconds);
    flows.insert(token, flow);
    return token;
}

// The flow of that token and purpose while it lasts; expired flows are forgotten.
AccountFlow* liveFlow(Flows& flows, const std::optional<QString>& token, AccountFlow::Purpose purpose) {
    if (!token)
        return nullptr;
    const auto it = flows.find(*token);
    if (it == flows.end())
        return nullptr;
    // Expiry is tested when a token is used, before the purpose, so an expired flow is dropped
    // even if the wrong kind of step asks for it.
    if (it->expires < QDateTime::currentDateTimeUtc()) {
        flows.erase(it);
        return nullptr;
    }
    // A live flow of the other purpose is refused but kept. The pointer leads into the hash, so
    // don't use it after flows gains or loses an entry.
    return it->purpose == purpose ? &*it : nullptr;
}

ScriptedReply signedIn(RouteContext& context, const SampleMember& member, const char* message) {
    const QString token = context.data().issueToken(member.id);
    // Thirty days from now in UTC; the text carries no zone mark.
    const QString expires =
        QDateTime::currentDateTimeUtc().addDays(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return jsonReply({{"success", true},
                      {"message", message},
                      {"token", utf8(token)},
                      {"expires_at", utf8(expires)},
                      {"user", member.toJson()}});
}

ScriptedReply flowReply(const QString& flow, const QString& email) {
    return jsonReply({{"success", true},
                      {"message", "验证码已发送，请查收邮件"},
                      {"flow", utf8(flow)},
                      {"email", utf8(email)},
                      {"expires_in", kFlowSeconds}});
}

ScriptedReply registerSendCode(RouteContext& context, Flows& flows) {
    const auto body = context.jsonObject();
    // Lower case is the form the flow keeps and registerMember compares with, so both places must
    // treat the address alike. A body that isn't JSON ends up as an empty address and is refused
    // below.
    const QString email =
        (body ? stringMember(*body, "email") : std::nullopt).value_or(QString()).trimmed().toLower();
    if (!plausibleEmail(email))
        return failed(QStringLiteral("请输入有效的邮箱地址"));
    if (memberByEmail(context.data(), email))
        return failed(QStringLiteral("该邮箱已注册，请直接登录"));
    AccountFlow flow;
    flow.purpose = AccountFlow::Purpose::Register;
    flow.email = email;
    return flowReply(newFlow(flows, flow), email);
}

ScriptedReply registerMember(RouteContext& context, Flows& flows, SampleServer& server) {
    const auto parts = multipartParts(context.request());
    if (!parts)
        return failed(QStringLiteral("注册信息格式错误"), 400);
    const auto field = [&](const char* name) { return textPart(*parts, name); };
    // Comparing an optional with a text means that a missing field differs too, so leaving out the
    // consent counts as not agreeing.
    if (field("agree_all") != QStringLiteral("1"))
        return failed(QStringLiteral("请先阅读并同意用户协议、隐私政策和上传规范"));
    if (field("terms_revision") != QString::fromLatin1(kCurrentTermsRevision))
        return failed(QStringLiteral("条款已更新，请阅读新版本后再注册"));
    const QString flowToken = field("flow").value_or(QString());
    AccountFlow* flow = liveFlow(flows, flowToken, AccountFlow::Purpose::Register);
    if (!flow)
        return failed(QStringLiteral("验证码已过期，请重新获取"));
    // The form sends the address again, and it has to be the one the code was issued for. The new
    // member later gets the flow's copy, not the form's.
    if (field("email").value_or(QString()).trimmed().toLower() != flow->email)
        return failed(QStringLiteral("邮箱与验证码不匹配"));
    if (field("email_code").value_or(QString()).trimmed() != QLatin1String(kSampleVerificationCode))
        return failed(QStringLiteral("验证码错误"));
    const QString username = field("username").value_or(QString()).trimmed();
    if (username.size() < 2 || username.size() > 20)
        return failed(QStringLiteral("用户名需为 2 到 20 个字符"));
    if (usernameTaken(context.data(), username))
        return failed(QStringLiteral("用户名已被使用"));
    if (const auto problem = passwordProblem(field("password"), field("password_confirm")))
        return failed(*problem);
    const FormPart* avatar = filePart(*parts, "avatar");
    // A missing avatar and bytes that Qt can't decode both end as a null image, so the one test
    // below covers them.
    const QImage avatarImage = avatar ? QImage::fromData(avatar->data) : QImage();
    if (avatarImage.isNull())
        return failed(QStringLiteral("请上传头像"));
    // Checked again because two flows may be open for the same address: both got their code while
    // it was free, and the first to finish has taken it.
    if (memberByEmail(context.data(), flow->email))
        return failed(QStringLiteral("该邮箱已注册，请直接登录"));

    QList<SampleMember>& members = context.data().members();
    SampleMember member;
    // The new id is one above the highest in use: with 7 as the highest, the member becomes 8.
    for (const SampleMember& existing : members)
        member.id = std::max(member.id, existing.id);
    ++member.id;
    member.username = username;
    member.password = *field("password");
    member.email = flow->email;
    member.role = QStringLiteral("user");
    member.termsRevision = QString::fromLatin1(kCurrentTermsRevision);
    member.avatarColor = QColor(0x34, 0x49, 0x5e);
    // Has to run before the append, when last() is still an existing member and not the new one.
    if (!members.isEmpty())
        member.pushPreferences = members.last().pushPreferences;
    members.append(member);
    // Reached on success alone, so after a refusal above the client can correct the form and send
    // the same token again. The flow pointer is invalid from here on.
    flows.remove(flowToken);

    // The avatar is served from its usual path. Routes are added once this request is answered,
    // never while the router is running one.
    const QString path = member.avatarPath();
    // The avatar pointer leads into parts, which is gone when this function returns; the queued
    // call and the route need their own copy.
    const QByteArray bytes = avatar->data;
    QMetaObject::invokeMethod(
        &server,
        [&server, path, bytes] {
            server.addRoute("GET", path,
                            [bytes](RouteContext&) { return ScriptedReply::bytes(bytes, "image/jpeg"); });
        },
        Qt::QueuedConnection);
    return signedIn(context, members.last(), "注册成功");
}

ScriptedReply passwordSendCode(RouteContext& context, Flows& flows) {
    const auto body = context.jsonObject();
    const QString email = (body ? stringMember(*body, "email") : std::nullopt).value_or(QString()).trimmed();
    // An address that is malformed and one that nobody has registered get the same reply.
    const SampleMember* member = plausibleEmail(email) ? memberByEmail(context.data(), email) : nullptr;
    if (!member)
        return failed(QStringLiteral("该邮箱未注册"));
    AccountFlow flow;
    flow.purpose = AccountFlow::Purpose::Password;
    flow.email = member->email.toLower();
    flow.memberID = member->id;
    return flowReply(newFlow(flows, flow), member->email);
}

ScriptedReply passwordVerify(RouteContext& context, Flows& flows) {
    const auto body = context.jsonObject();
    // A body that isn't JSON gives no token, which liveFlow answers with null, so it is reported
    // as an expired code.
    AccountFlow* flow =
        liveFlow(flows, body ? stringMember(*body, "flow") : std::nullopt, AccountFlow::Purpose::Password);
    if (!flow)
        return failed(QStringLiteral("验证码已过期，请重新获取"));
    if ((body ? stringMember(*body, "code") : std::nullopt) != QLatin1String(kSampleVerificationCode))
        return failed(QStringLiteral("验证码错误"));
    // Written through the pointer into the shared hash, so setPassword finds the mark when the
    // client sends the same token.
    flow->verified = true;
    return succeeded(QStringLiteral("验证成功"));
}

// The last step of both password flows: a verified flow, the rules, then the new password.
ScriptedReply setPassword(RouteContext& context, Flows& flows, bool changing) {
    const auto body = context.jsonObject();
    if (!body)
        return failed(QStringLiteral("请求格式错误"), 400);
    SampleMember* signedInMember = nullptr;
    if (changing) {
        signedInMember = context.member();
        if (!signedInMember)
            return unauthorized();
        // The client names the account it believes is signed in. If another one has signed in
        // meanwhile, or the field is missing, the change stops before the flow is looked at.
        if (integerText(stringMember(*body, "expected_user_id")) != signedInMember->id)
            return failed(QStringLiteral("登录账号已变化，请重新操作"));
    }
    const auto flowToken = stringMember(*body, "flow");
    AccountFlow* flow = liveFlow(flows, flowToken, AccountFlow::Purpose::Password);
    if (!flow || !flow->verified)
        return failed(QStringLiteral("验证已过期，请重新获取验证码"));
    // The flow was opened by e-mail address, without a sign-in, so a change must also check that
    // it belongs to the signed-in member.
    if (changing && flow->memberID != signedInMember->id)
        return failed(QStringLiteral("验证码不属于当前账号"));
    if (const auto problem =
            passwordProblem(stringMember(*body, "password"), stringMember(*body, "password_confirm")))
        return failed(*problem);
    // The flow keeps an id and not a pointer, because the member list can grow between the steps.
    SampleMember* member = context.data().member(flow->memberID);
    if (!member)
        return failed(QStringLiteral("账号不存在"));
    member->password = *stringMember(*body, "password");
    // Ends the flow, so one verification sets one password. The token is known to be present,
    // since liveFlow found a flow with it.
    flows.remove(*flowToken);
    return signedIn(context, *member, changing ? "密码已更改" : "密码已重置");
}

} // namespace

void SampleServer::addAccountRoutes() {
    // Every flow lives as long as this server.
    auto flows = std::make_shared<Flows>();
    addRoute("POST", QStringLiteral("api/mobile/register_send_code.php"),
             [flows](RouteContext& context) { return registerSendCode(context, *flows); });
    addRoute("POST", QStringLiteral("api/mobile/register.php"),
             [flows, this](RouteContext& context) { return registerMember(context, *flows, *this); });
    // A password change takes its code and its verification through this route and the next as
    // well; just the last step has a route of its own.
    addRoute("POST", QStringLiteral("api/mobile/forgot_password_send_code.php"),
             [flows](RouteContext& context) { return passwordSendCode(context, *flows); });
    addRoute("POST", QStringLiteral("api/mobile/forgot_password_verify.php"),
             [flows](RouteContext& context) { return passwordVerify(context, *flows); });
    addRoute("POST", QStringLiteral("api/mobile/forgot_password_reset.php"),
             [flows](RouteContext& context) { return setPassword(context, *flows, false); });
    addRoute("POST", QStringLiteral("api/mobile/change_password.php"),
             [flows](RouteContext& context) { return setPassword(context, *flows, true); });
}

} // namespace skyvane::sample
