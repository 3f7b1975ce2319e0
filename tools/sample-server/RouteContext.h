#pragma once

#include "support/FakeServer.h"

#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <optional>

namespace skyvane::sample {

class SampleData;
struct SampleMember;
struct SamplePhoto;

// One request as a route sees it: its query, form and JSON body, and the member its bearer token
// belongs to.
class RouteContext {
public:
    RouteContext(const test::RecordedRequest& request, SampleData& data);

    const test::RecordedRequest& request() const { return request_; }
    SampleData& data() { return data_; }

    QString queryValue(const QString& name) const;
    // A field of an application/x-www-form-urlencoded body; none when the body lacks it.
    std::optional<QString> formValue(const QString& name) const;
    // The body as a JSON object; none when it is anything else.
    std::optional<nlohmann::json> jsonObject() const;
    bool isMultipart() const;

    // The member of the "Authorization: Bearer" token; none without a valid token.
    SampleMember* member();
    std::optional<QString> bearerToken() const;

private:
    const test::RecordedRequest& request_;
    SampleData& data_;
    QUrlQuery query_;
    QUrlQuery form_;
};

// Replies every route uses. Messages are the server's own texts, written in Chinese like the
// real service's.
test::ScriptedReply jsonReply(const nlohmann::ordered_json& body, int status = 200);
test::ScriptedReply succeeded(const QString& message);
test::ScriptedReply failed(const QString& message, int status = 200);
test::ScriptedReply unauthorized();

// The text fields and the one file of a multipart/form-data body.
struct MultipartFields {
    QHash<QString, QString> text;
    QByteArray file;
    bool hasFile = false;
};
// None when the body does not follow the layout its Content-Type names.
std::optional<MultipartFields> parseMultipart(const test::RecordedRequest& request);

// A decimal integer text, as forms carry ids; none for anything else.
std::optional<qint64> integerText(const std::optional<QString>& text);
// A JSON member that is a string; none for anything else.
std::optional<QString> stringMember(const nlohmann::json& object, const char* key);
// A JSON member that is true or false; none for anything else.
std::optional<bool> boolMember(const nlohmann::json& object, const char* key);
std::string utf8(const QString& text);
// Notes the device of a sign-in reply ("device_id" and "device_name" of the request) with its token.
void recordSignIn(RouteContext& context, qint64 memberID, const QString& token);
// The photo's full-size download address: on the API's host for some photos, on the server's other
// host name (same port) for the rest.
std::string sampleDownloadAddress(const SamplePhoto& photo, const test::RecordedRequest& request,
                                  quint16 port);

} // namespace skyvane::sample
