/*
 * Reads the notification list and gives each notification its display title. The list reply
 * converts its rows through the item overload, which keeps the kind exactly as sent. typeTitle
 * then maps that kind to a title when asked, so a new kind needs a table row but no change in the
 * reading.
 */
#include "model/MessageItem.h"

#include "model/JsonRead.h"
#include "net/Localization.h"

namespace skyvane {

QString MessageItem::typeTitle() const {
    if (!type)
        return localizedText(QStringLiteral("通知"));
    // Built once and holding the untranslated titles; localizedText runs on each call, so no
    // translation is stored here.
    static const QList<std::pair<QString, QString>> known = {
        {QStringLiteral("approve"), QStringLiteral("审核通过")},
        {QStringLiteral("reject"), QStringLiteral("审核拒绝")},
        {QStringLiteral("comment"), QStringLiteral("新评论")},
        {QStringLiteral("reply"), QStringLiteral("评论回复")},
        {QStringLiteral("like"), QStringLiteral("收到点赞")},
        {QStringLiteral("feedback_reply"), QStringLiteral("反馈回复")},
        {QStringLiteral("delete"), QStringLiteral("照片删除")},
        {QStringLiteral("permission_change"), QStringLiteral("权限变更")},
        {QStringLiteral("system"), QStringLiteral("系统消息")},
    };
    // The match is exact and case-sensitive: "like" finds its title, "Like" falls through and is
    // shown as sent.
    for (const auto& [kind, title] : known) {
        if (*type == kind)
            return localizedText(title);
    }
    return *type;
}

void from_json(const nlohmann::json& json, MessageItem& out) {
    json::requireObject(json);
    out.id = json::intOrText(json, "id").value_or(0);
    out.type = json::optional<QString>(json, "type");
    out.content = json::optional<QString>(json, "content");
    out.relatedID = json::intOrText(json, "related_id");
    // Kept as an optional number, so a reply that omits it stays distinguishable from an unread 0.
    out.isRead = json::intOrText(json, "is_read");
    out.createdAt = json::optional<QString>(json, "created_at");
}

void from_json(const nlohmann::json& json, MessagesListResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.data = json::optional<QList<MessageItem>>(json, "data");
    out.message = json::optional<QString>(json, "message");
}

} // namespace skyvane
