/*
 * Turns a recorded request into values a route can use, and builds the JSON replies. Query and
 * form are parsed once at construction, while the JSON body, the token and multipart fields are
 * worked out anew on each call. Input that is missing or malformed comes back as nullopt, an empty
 * string or a null member, so the route chooses the reply.
 */
#include "RouteContext.h"

#include "SampleData.h"

#include <QRegularExpression>

namespace skyvane::sample {

// Keeps references to both arguments, so they must outlive the context. form_ stays empty for
// other content types, which makes formValue() return none.
RouteContext::RouteContext(const test::RecordedRequest& request, SampleData& data)
    : request_(request), data_(data), query_(QString::fromLatin1(request.rawQuery)) {
    if (request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        form_.setQuery(QString::fromUtf8(request.body));
}

// An absent name and an empty value both give an empty string; formValue() tells the two apart.
QString RouteContext::queryValue(const QString& name) const {
    return query_.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<QString> RouteContext::formValue(const QString& name) const {
    if (!form_.hasQueryItem(name))
        return std::nullopt;
    return form_.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<nlohmann::json> RouteContext::jsonObject() const {
    // The false turns parse exceptions off: bad JSON yields a discarded value, tested next.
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
    // 7 is the length of "Bearer " with its space.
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

// With the default status of 200, only the success flag tells the client of the failure.
test::ScriptedReply failed(const QString& message, int status) {
    return jsonReply({{"success", false}, {"message", utf8(message)}}, status);
}

test::ScriptedReply unauthorized() {
    return failed(QStringLiteral("请先登录"), 401);
}

std::optional<qint64> integerText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    // ok separates a real "0" from text such as "12a", an empty string or an overflowing number,
    // for which toLongLong also returns 0.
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

std::optional<MultipartFields> parseMultipart(const test::RecordedRequest& request) {
    static const QRegularExpression boundaryForm(QStringLiteral("boundary=([A-Za-z0-9'()+_,./:=?-]+)"));
    const auto match = boundaryForm.match(QString::fromLatin1(request.header("Content-Type")));
    if (!match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    MultipartFields fields;
    qsizetype at = request.body.indexOf(delimiter);
    while (at >= 0) {
        // With boundary X, a part `name="a"` holding "hi" ends in "\r\n--X--": value is "hi", at
        // moves to "--X", and the "--" after it ends the loop.
        const qsizetype start = at + delimiter.size();
        if (request.body.mid(start, 2) == "--")
            return fields;
        const qsizetype headerEnd = request.body.indexOf("\r\n\r\n", start);
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headerEnd);
        if (headerEnd < 0 || next < 0)
            return std::nullopt;
        const QByteArray headers = request.body.mid(start, headerEnd - start);
        const QByteArray value = request.body.mid(headerEnd + 4, next - headerEnd - 4);
        const qsizetype nameAt = headers.indexOf("name=\"");
        if (nameAt < 0)
            return std::nullopt;
        const qsizetype nameEnd = headers.indexOf('"', nameAt + 6);
        const QString name = QString::fromUtf8(headers.mid(nameAt + 6, nameEnd - nameAt - 6));
        // File bytes stay undecoded and their field name is dropped; a repeated file or text name
        // replaces the earlier one.
        if (headers.contains("filename=")) {
            fields.file = value;
            fields.hasFile = true;
        } else {
            fields.text.insert(name, QString::fromUtf8(value));
        }
        at = next + 2;
    }
    // Reached only when the delimiter never occurs; a body cut off later fails inside the loop.
    return std::nullopt;
}

} // namespace skyvane::sample
