#pragma once

// The member's notifications.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct MessageItem {
    qint64 id = 0;
    std::optional<QString> type;
    std::optional<QString> content;
    std::optional<qint64> relatedID;
    std::optional<qint64> isRead;
    std::optional<QString> createdAt;

    // The row's title: the known kinds translated, "通知" without a kind, any other kind as sent.
    QString typeTitle() const;
};

// The notification list; one unreadable notification fails the reply.
struct MessagesListResponse {
    bool success = false;
    std::optional<QList<MessageItem>> data;
    std::optional<QString> message;
};

void from_json(const nlohmann::json& json, MessageItem& out);
void from_json(const nlohmann::json& json, MessagesListResponse& out);

} // namespace skyvane
