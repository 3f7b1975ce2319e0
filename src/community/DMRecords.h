/*
 * Holds the value types that pass between the direct-message requests and their callers, with
 * their JSON conversions, comparison and hashing. An operation fills a body type, to_json encodes
 * it, and from_json turns the answer into a reply type, whose optionals are checked before plain
 * records are handed on. The records compare by value and have a matching qHash, so they can serve
 * as keys in Qt containers. Only nlohmann's forward declarations are included here, so a source
 * file that does the converting needs the full header.
 */
#pragma once

// The direct-message records. They are read strictly, member by member with its own JSON kind: a
// missing required member or one of another kind makes the whole reply undecodable. Only
// DMConversation fills in defaults for what the server leaves out.

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

// The other member of a conversation.
struct DMUserBrief {
    // The user's id. It is a different number from the conversation's id, which DMConversation
    // holds itself.
    qint64 id = 0;
    QString username;
    // Kept as the text the server sent; avatarImageURL turns it into an address.
    std::optional<QString> avatar;
    std::optional<QString> avatarURL; // preferred over avatar

    // avatar_url, else avatar, else the site's default avatar; never absent.
    QUrl avatarImageURL() const;
    // Compares all members, so a changed avatar makes the same user unequal.
    friend bool operator==(const DMUserBrief&, const DMUserBrief&) = default;
};

// A photo as it hangs on a message. Both addresses may be absent, so code that shows it must cope
// with imageURL() giving none.
struct DMPhotoAttachment {
    qint64 id = 0;
    QString title;
    std::optional<QString> thumbnailURL;
    std::optional<QString> mediumURL;

    // The medium image, else the thumbnail; none when neither is given.
    std::optional<QUrl> imageURL() const;
    friend bool operator==(const DMPhotoAttachment&, const DMPhotoAttachment&) = default;
};

// One conversation as the server describes it to the signed-in member, permissions included. The
// endpoints return a fresh copy after sending, blocking or changing settings, which should replace
// the old one.
struct DMConversation {
    qint64 id = 0;
    DMUserBrief peer;
    QString initiatedAs;
    bool isFriend = false;
    // These initial values match the defaults in from_json; a record built by hand and a sparse
    // reply should agree.
    bool unlocked = true;
    // The server's text, not parsed into a date here.
    std::optional<QString> lastMessageAt;
    QString lastMessagePreview;
    std::optional<qint64> lastMessageSenderID;
    // Three separate permissions: text can be allowed while photos or voice are not, so test the
    // one that applies.
    bool canSendText = true;
    bool canSendPhoto = true;
    bool canSendVoice = true;
    bool privateIntroPending = false;
    bool pushMuted = false;
    std::optional<QString> statusMessage;
    bool canBlock = false;
    bool blockedByPeer = false;
    bool peerDeletedMe = false;
    qint64 unreadCount = 0;

    friend bool operator==(const DMConversation&, const DMConversation&) = default;
};

// One message of any kind. Attachments are independent optionals, so test photo or voiceURL itself
// before use instead of relying on msgType.
struct DMMessage {
    qint64 id = 0;
    qint64 conversationID = 0;
    qint64 senderID = 0;
    // Decided by the server and read as sent, not worked out from senderID.
    bool isMine = false;
    QString msgType;
    QString body;
    std::optional<DMPhotoAttachment> photo;
    std::optional<QString> voiceURL;
    std::optional<double> voiceDuration; // seconds
    bool isRecalled = false;
    // Required text, kept unparsed.
    QString createdAt;
    std::optional<QString> sourceApp;

    friend bool operator==(const DMMessage&, const DMMessage&) = default;
};

// One of the member's own photos, offered for attaching.
struct DMGalleryPhoto {
    qint64 id = 0;
    QString title;
    QString username;
    std::optional<QString> thumbnailURL;
    std::optional<QString> mediumURL;
    std::optional<QString> createdAt;

    // The thumbnail, else the medium image; none when neither is given.
    std::optional<QUrl> imageURL() const;
    friend bool operator==(const DMGalleryPhoto&, const DMGalleryPhoto&) = default;
};

// One page of history with the conversation's current state, built by fetchDMMessages from a
// checked DMMessagesResponse.
struct DMMessagePage {
    DMConversation conversation;
    QList<DMMessage> messages; // in the server's order
    // Stays false when the reply does not say, which ends paging.
    bool hasMore = false;
};

// QHash and QSet find these through the namespace of the key type, so they must stay in skyvane
// beside the records.
size_t qHash(const DMUserBrief& value, size_t seed = 0) noexcept;
size_t qHash(const DMPhotoAttachment& value, size_t seed = 0) noexcept;
size_t qHash(const DMConversation& value, size_t seed = 0) noexcept;
size_t qHash(const DMMessage& value, size_t seed = 0) noexcept;
size_t qHash(const DMGalleryPhoto& value, size_t seed = 0) noexcept;

// Request bodies: every member always written.
struct DMSendTextBody {
    qint64 conversationID = 0;
    QString body;
};
struct DMSendPhotosBody {
    qint64 conversationID = 0;
    // Sent in list order; an empty list is written as an empty array.
    QList<qint64> photoIDs;
};
struct DMRecallBody {
    qint64 messageID = 0;
};
struct DMUpdateChatSettingsBody {
    qint64 conversationID = 0;
    // The state to set, not a switch to flip.
    bool pushMuted = false;
};
struct DMDeleteFriendBody {
    qint64 conversationID = 0;
};
struct DMBlockUserBody {
    qint64 conversationID = 0;
};
struct DMReportUserBody {
    // The reported user's id, not a conversation id.
    qint64 peerID = 0;
    QString reason;
};

// Replies: "success" is required, everything else optional.
struct DMConversationsResponse {
    // False from the start, so a reply that was never filled in counts as a refusal.
    bool success = false;
    // The optional separates "no list sent", a failure, from an empty list, which means there are
    // no conversations.
    std::optional<QList<DMConversation>> conversations;
    std::optional<QString> message;
};
struct DMOpenResponse {
    bool success = false;
    std::optional<DMConversation> conversation;
    std::optional<QString> message;
};
struct DMMessagesResponse {
    bool success = false;
    std::optional<DMConversation> conversation;
    std::optional<QList<DMMessage>> messages;
    // Absent is treated as false by fetchDMMessages.
    std::optional<bool> hasMore;
    std::optional<QString> message;
};
// "message" is a message object or a text; a "conversation" that does not read is left absent.
struct DMSendTextResponse {
    bool success = false;
    std::optional<DMConversation> conversation;
    // The record is tried first and messageText is filled only when that fails, so at most one of
    // the two is set; both can be empty.
    std::optional<DMMessage> message;
    std::optional<QString> messageText;
};
using DMSendVoiceResponse = DMSendTextResponse;
struct DMSendPhotosResponse {
    bool success = false;
    std::optional<QList<DMMessage>> messages;
    std::optional<DMConversation> conversation;
    std::optional<QString> message;
};
struct DMRecallResponse {
    bool success = false;
    // Follows the same either-or rule as in DMSendTextResponse.
    std::optional<DMMessage> message;
    std::optional<QString> messageText;
};
struct DMGalleryResponse {
    bool success = false;
    std::optional<QList<DMGalleryPhoto>> photos;
    // When absent, the number of photos in the reply stands in for it.
    std::optional<qint64> total;
    std::optional<QString> message;
};
struct DMUpdateChatSettingsResponse {
    bool success = false;
    std::optional<DMConversation> conversation;
    std::optional<QString> message;
};
struct DMDeleteFriendResponse {
    bool success = false;
    // Has three states: true confirms the deletion, while false and absent both make
    // deleteDMFriend throw.
    std::optional<bool> deleted;
    std::optional<QString> message;
    std::optional<qint64> peerID;
};
using DMBlockUserResponse = DMUpdateChatSettingsResponse;
struct DMReportUserResponse {
    bool success = false;
    std::optional<QString> message;
};

// nlohmann::json finds these overloads through the namespace of the record, so moving a type out
// of skyvane means moving its overload too.
void from_json(const nlohmann::json& json, DMUserBrief& out);
void from_json(const nlohmann::json& json, DMPhotoAttachment& out);
void from_json(const nlohmann::json& json, DMConversation& out);
void from_json(const nlohmann::json& json, DMMessage& out);
void from_json(const nlohmann::json& json, DMGalleryPhoto& out);
void from_json(const nlohmann::json& json, DMConversationsResponse& out);
void from_json(const nlohmann::json& json, DMOpenResponse& out);
void from_json(const nlohmann::json& json, DMMessagesResponse& out);
void from_json(const nlohmann::json& json, DMSendTextResponse& out);
void from_json(const nlohmann::json& json, DMSendPhotosResponse& out);
void from_json(const nlohmann::json& json, DMRecallResponse& out);
void from_json(const nlohmann::json& json, DMGalleryResponse& out);
void from_json(const nlohmann::json& json, DMUpdateChatSettingsResponse& out);
void from_json(const nlohmann::json& json, DMDeleteFriendResponse& out);
void from_json(const nlohmann::json& json, DMReportUserResponse& out);

// The writers take an ordered_json, a different type from the json that the readers accept, so a
// value of one kind cannot be passed for the other.
void to_json(nlohmann::ordered_json& json, const DMUserBrief& value);
void to_json(nlohmann::ordered_json& json, const DMPhotoAttachment& value);
void to_json(nlohmann::ordered_json& json, const DMMessage& value);
void to_json(nlohmann::ordered_json& json, const DMGalleryPhoto& value);
// From here on the overloads are for request bodies, which are written but not read back.
void to_json(nlohmann::ordered_json& json, const DMSendTextBody& value);
void to_json(nlohmann::ordered_json& json, const DMSendPhotosBody& value);
void to_json(nlohmann::ordered_json& json, const DMRecallBody& value);
void to_json(nlohmann::ordered_json& json, const DMUpdateChatSettingsBody& value);
void to_json(nlohmann::ordered_json& json, const DMDeleteFriendBody& value);
void to_json(nlohmann::ordered_json& json, const DMBlockUserBody& value);
void to_json(nlohmann::ordered_json& json, const DMReportUserBody& value);

} // namespace skyvane
