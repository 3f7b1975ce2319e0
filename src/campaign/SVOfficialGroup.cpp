/*
 * Talks to the official group endpoint: reads the record, reads or sets the member's hidden flag,
 * and uploads a new QR picture. The calls share one reply type, decoded by the from_json
 * overloads, and then apply their own test of success. Loading and uploading accept a reply on its
 * success flag alone, while the two calls about the hidden flag also require the reply to name the
 * expected member.
 */
#include "campaign/SVOfficialGroup.h"

#include "model/JsonRead.h"
#include "net/APIRequest.h"
#include "net/Errors.h"
#include "net/Localization.h"

namespace skyvane {

namespace {

QString officialGroupPath() {
    return QString::fromLatin1(kOfficialGroupPath);
}

// Never returns, so callers need no branch after it. The server's message is passed on as sent;
// only the fallback is localised.
[[noreturn]] void failOfficialGroupCall(const SVGroupResponse& reply, const char* fallback) {
    throw APIError::server(reply.message ? *reply.message : localizedText(QString::fromUtf8(fallback)));
}

QCoro::Task<SVGroupResponse> getOfficialGroupReply(CancellationToken cancel) {
    auto fetching = getRecord<SVGroupResponse>(&APIClient::shared(), officialGroupPath(), QueryItems{},
                                               std::move(cancel));
    co_return co_await std::move(fetching);
}

} // namespace

QUrl SVOfficialGroupInfo::imageURL() const {
    return apiURL(imagePath);
}

// The JSON library finds this by argument-dependent lookup, so it has to stay in the namespace of
// its type.
void from_json(const nlohmann::json& json, SVOfficialGroupInfo& out) {
    json::requireObject(json);
    out.imagePath = json::required<QString>(json, "image_path");
    out.version = json::required<qint64>(json, "version");
    out.uploadedAt = json::required<QString>(json, "uploaded_at");
    out.expiresAt = json::required<QString>(json, "expires_at");
    out.expiresTimestamp = json::required<double>(json, "expires_timestamp");
    out.isExpired = json::required<bool>(json, "is_expired");
}

void from_json(const nlohmann::json& json, SVGroupResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.data = json::optional<SVOfficialGroupInfo>(json, "data");
    out.hidden = json::optional<bool>(json, "hidden");
    out.viewerID = json::optional<qint64>(json, "viewer_id");
}

QCoro::Task<std::optional<SVOfficialGroupInfo>> fetchOfficialGroup(CancellationToken cancel) {
    auto fetching = getOfficialGroupReply(std::move(cancel));
    const SVGroupResponse reply = co_await std::move(fetching);
    if (!reply.success)
        failOfficialGroupCall(reply, "加载失败");
    // Empty when a successful reply has no data, which callers must treat as a valid answer and
    // not as a failure.
    co_return reply.data;
}

QCoro::Task<bool> fetchOfficialGroupHidden(qint64 viewerID, CancellationToken cancel) {
    auto fetching = getOfficialGroupReply(std::move(cancel));
    const SVGroupResponse reply = co_await std::move(fetching);
    // An absent viewer_id is unequal to any number, so a reply that names nobody is refused like
    // one for another member.
    if (!reply.success || reply.viewerID != viewerID)
        throw APIError::unauthorized();
    // A confirmed reply without the flag counts as not hidden.
    co_return reply.hidden.value_or(false);
}

QCoro::Task<void> hideOfficialGroup(qint64 viewerID, CancellationToken cancel) {
    FormFields fields{{QStringLiteral("action"), QStringLiteral("hide")}};
    auto posting = postFormRecord<SVGroupResponse>(&APIClient::shared(), officialGroupPath(), QueryItems{},
                                                   std::move(fields), std::move(cancel));
    const SVGroupResponse reply = co_await std::move(posting);
    // Stricter than the read above: a missing hidden flag fails here just as false does, so
    // success, the right member and no flag still throws.
    if (!reply.success || reply.viewerID != viewerID || reply.hidden != true)
        failOfficialGroupCall(reply, "操作失败");
}

MultipartFormBody officialGroupUploadBody(const QByteArray& png, qint64 version) {
    return MultipartFormBody::build({{QStringLiteral("version"), QString::number(version)}},
                                    QStringLiteral("qrcode"), QStringLiteral("official-group.png"),
                                    QStringLiteral("image/png"), png);
}

QCoro::Task<std::optional<SVOfficialGroupInfo>> uploadOfficialGroupQRCode(QByteArray png, qint64 version,
                                                                          CancellationToken cancel) {
    MultipartFormBody multipart = officialGroupUploadBody(png, version);
    png = QByteArray(); // the body holds its own copy
    // Data and content type must come from the same build, because the content type names the
    // boundary that separates the parts.
    std::optional<QByteArray> body = std::move(multipart.data);
    std::optional<QString> contentType = std::move(multipart.contentType);
    auto uploading = requestRecord<SVGroupResponse>(&APIClient::shared(), officialGroupPath(),
                                                    QStringLiteral("POST"), QueryItems{}, std::move(body),
                                                    std::move(contentType), std::move(cancel));
    const SVGroupResponse reply = co_await std::move(uploading);
    if (!reply.success)
        failOfficialGroupCall(reply, "操作失败");
    // As with loading, a successful reply may carry no record.
    co_return reply.data;
}

} // namespace skyvane
