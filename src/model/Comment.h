#pragma once

// The comments of a photo; a comment holds its replies, to any depth the server sends.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct PhotoCommentItem {
    qint64 id = 0;
    std::optional<qint64> photoID;
    std::optional<qint64> userID;
    std::optional<qint64> parentID; // the comment this one answers
    std::optional<QString> username;
    std::optional<QString> avatar;
    std::optional<QString> content;
    std::optional<qint64> likesCount;
    std::optional<QString> createdAt;
    std::optional<bool> isLiked;
    std::optional<QList<PhotoCommentItem>> replies;

    friend bool operator==(const PhotoCommentItem&, const PhotoCommentItem&) = default;
};

struct CommentsListResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QList<PhotoCommentItem>> data;
};

void from_json(const nlohmann::json& json, PhotoCommentItem& out);
void to_json(nlohmann::json& json, const PhotoCommentItem& item);
void to_json(nlohmann::ordered_json& json, const PhotoCommentItem& item);
void from_json(const nlohmann::json& json, CommentsListResponse& out);

} // namespace skyvane
