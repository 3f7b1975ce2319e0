#include "model/CSAPI.h"

#include "model/JsonRead.h"
#include "net/APIRequest.h"
#include "net/Localization.h"

namespace skyvane::CSAPI {

namespace {

// The reply's envelope as far as the status reads it, typed strictly.
struct CSStatusEnvelope {
    bool success = false;
    std::optional<QString> message;
    std::optional<bool> canStaff;
    std::optional<bool> isAdmin;
    std::optional<qint64> pendingCount;
};

[[maybe_unused]] void from_json(const nlohmann::json& json, CSStatusEnvelope& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.canStaff = json::optional<bool>(json, "can_staff");
    out.isAdmin = json::optional<bool>(json, "is_admin");
    out.pendingCount = json::optional<qint64>(json, "pending_count");
}

} // namespace

QCoro::Task<Status> status(CancellationToken cancel) {
    auto requesting =
        getRecord<CSStatusEnvelope>(&APIClient::shared(), QStringLiteral("api/mobile/cs.php"),
                                    {{QStringLiteral("action"), QStringLiteral("status")}}, cancel);
    const CSStatusEnvelope reply = co_await std::move(requesting);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
    co_return Status{reply.canStaff.value_or(false), reply.isAdmin.value_or(false),
                     reply.pendingCount.value_or(0)};
}

} // namespace skyvane::CSAPI
