#pragma once

#include "activities/ActivityItem.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace skyvane {

// The flag rules of the activity replies besides decodeFlexibleBool. Neither throws.
// A JSON boolean, else an integer (true when not 0); anything else none.
std::optional<bool> decodeOptionalBool(const nlohmann::json& object, std::string_view key);
// As decodeFlexibleBool, but none when the key is missing, null or of a kind it does not read.
std::optional<bool> decodeFlexibleOptionalBool(const nlohmann::json& object, std::string_view key);

// A request to join one of the viewer's activities.
struct ActivityJoinRequestItem {
    qint64 id = 0;
    std::optional<qint64> activityID;
    std::optional<qint64> applicantID;
    std::optional<QString> applicantName;
    std::optional<QString> title;
    std::optional<QString> coverPath;
    std::optional<QString> createdAt;

    bool operator==(const ActivityJoinRequestItem&) const = default;
};

// One of the viewer's own join requests.
struct ActivityApplicationItem {
    qint64 id = 0;
    std::optional<qint64> activityID;
    std::optional<QString> requestStatus;
    std::optional<QString> title;
    std::optional<QString> coverPath;
    std::optional<QString> creatorName;
    std::optional<QString> createdAt;
    std::optional<QString> decidedAt;

    bool operator==(const ActivityApplicationItem&) const = default;
};

// A member of an activity. A member is the user: `id` is the user id whenever there is one.
struct ActivityMemberItem {
    qint64 id = 0;
    std::optional<qint64> userID;
    std::optional<QString> username;
    std::optional<QString> role;
    std::optional<QString> joinedAt;

    // "创建者", "活动管理员" or "参与者" in the interface language; any other role as sent.
    QString roleLabel() const;

    bool operator==(const ActivityMemberItem&) const = default;
};

// One message of an activity's chat: a text, a picture, or both.
struct ActivityChatMessage {
    qint64 id = 0;
    std::optional<QString> content;
    std::optional<QString> imagePath;
    std::optional<QString> createdAt;
    std::optional<QString> username;
    std::optional<qint64> userID;

    bool operator==(const ActivityChatMessage&) const = default;
};

size_t qHash(const ActivityJoinRequestItem& item, size_t seed = 0) noexcept;
size_t qHash(const ActivityApplicationItem& item, size_t seed = 0) noexcept;
size_t qHash(const ActivityMemberItem& item, size_t seed = 0) noexcept;
size_t qHash(const ActivityChatMessage& item, size_t seed = 0) noexcept;

// The activity list. "success" must be a boolean.
struct ActivityListResponse {
    bool success = false;
    std::optional<QList<ActivityItem>> data;
    std::optional<QString> message;
};

// One activity with what the server says of the viewer. The flags keep absent apart from false.
struct ActivityDetailResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<ActivityItem> data;
    std::optional<qint64> participantCount;
    std::optional<bool> joined;
    std::optional<bool> joinPending;
    std::optional<QString> role;
    std::optional<bool> canDelete;
};

// The generic list reply; only the chat reads `readOnly`.
template <class Element> struct ActivityDataListResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QList<Element>> data;
    std::optional<bool> readOnly;
};

struct ActivityEligibilityResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<qint64> approvedPhotoCount;
    std::optional<bool> canCreatePhotographyGroup;
};

struct ActivityCreateResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<qint64> activityID;
};

// The member list. "success" must be a boolean.
struct ActivityParticipantsUserResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<QList<ActivityMemberItem>> data;
};

void from_json(const nlohmann::json& json, ActivityJoinRequestItem& out);
void from_json(const nlohmann::json& json, ActivityApplicationItem& out);
void from_json(const nlohmann::json& json, ActivityMemberItem& out);
void from_json(const nlohmann::json& json, ActivityChatMessage& out);
void to_json(nlohmann::json& json, const ActivityJoinRequestItem& item);
void to_json(nlohmann::json& json, const ActivityApplicationItem& item);
void to_json(nlohmann::json& json, const ActivityMemberItem& item);
void to_json(nlohmann::json& json, const ActivityChatMessage& item);

void from_json(const nlohmann::json& json, ActivityListResponse& out);
void from_json(const nlohmann::json& json, ActivityDetailResponse& out);
void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityItem>& out);
void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityJoinRequestItem>& out);
void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityApplicationItem>& out);
void from_json(const nlohmann::json& json, ActivityDataListResponse<ActivityChatMessage>& out);
void from_json(const nlohmann::json& json, ActivityEligibilityResponse& out);
void from_json(const nlohmann::json& json, ActivityCreateResponse& out);
void from_json(const nlohmann::json& json, ActivityParticipantsUserResponse& out);

} // namespace skyvane
