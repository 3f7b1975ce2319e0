#include "RouteContext.h"

#include "SampleData.h"

namespace skyvane::sample {

RouteContext::RouteContext(const test::RecordedRequest& request, SampleData& data)
    : request_(request), data_(data), query_(QString::fromLatin1(request.rawQuery)) {
    if (request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        form_.setQuery(QString::fromUtf8(request.body));
}

QString RouteContext::queryValue(const QString& name) const {
    return query_.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<QString> RouteContext::formValue(const QString& name) const {
    if (!form_.hasQueryItem(name))
        return std::nullopt;
    return form_.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<nlohmann::json> RouteContext::jsonObject() const {
    nlohmann::json body = nlohmann::json::parse(request_.body.begin(), request_.body.end(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

bool RouteContext::isMultipart() const {
    return request_.header("Content-Type").startsWith("multipart/form-data");
}

std::optional<QString> RouteContext::bearerToken() const {
    const QByteArray value = request_.header("Authorization").trimmed();
    if (!value.startsWith("Bearer "))
        return std::nullopt;
    const QByteArray token = value.mid(7).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(token);
}

SampleMember* RouteContext::member() {
    const auto token = bearerToken();
    return token ? data_.memberForToken(*token) : nullptr;
}

test::ScriptedReply jsonReply(const nlohmann::ordered_json& body, int status) {
    // Texts from clients may hold broken UTF-8; they are echoed with replacement characters.
    const std::string text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return test::ScriptedReply::json(QByteArray(text.data(), qsizetype(text.size())), status);
}

test::ScriptedReply succeeded(const QString& message) {
    return jsonReply({{"success", true}, {"message", utf8(message)}});
}

test::ScriptedReply failed(const QString& message, int status) {
    return jsonReply({{"success", false}, {"message", utf8(message)}}, status);
}

test::ScriptedReply unauthorized() {
    return failed(QStringLiteral("请先登录"), 401);
}

std::optional<qint64> integerText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> stringMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> boolMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace skyvane::sample
