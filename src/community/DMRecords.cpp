/*
 * Reads the direct-message records and replies from JSON, writes records and request bodies back,
 * hashes the records and chooses their image addresses. Each from_json first insists on an object,
 * then fetches its members by their wire names; the helper it uses for a member decides whether
 * absence is an error, an empty optional or a default. Replies contain records, and records
 * contain other records, so a change to one record's reader affects every reply that carries it.
 * The writers fill an ordered_json in the order of their statements.
 */
#include "community/DMRecords.h"

#include "model/JsonRead.h"
#include "model/RecordHash.h"
#include "net/APIClient.h"

namespace skyvane {

namespace {

// An empty string counts as no address, so the choice below moves on to the next candidate instead
// of building an address from nothing.
bool dmTextPresent(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// The order of the arguments is the order of preference. With first "" and second "a.jpg" the
// result is apiURL("a.jpg"); with neither there is none, and the caller decides on a fallback.
std::optional<QUrl> firstImageAddress(const std::optional<QString>& first,
                                      const std::optional<QString>& second) {
    if (dmTextPresent(first))
        return apiURL(*first);
    if (dmTextPresent(second))
        return apiURL(*second);
    return std::nullopt;
}

// nlohmann::json holds strings as UTF-8 in std::string, and toStdString encodes to UTF-8, so
// Chinese text and emoji survive.
std::string dmUtf8(const QString& text) {
    return text.toStdString();
}

// "message" as a message object, else as a text, else neither: a reply never fails on it.
void readMessageOrText(const nlohmann::json& json, std::optional<DMMessage>& message,
                       std::optional<QString>& text) {
    message = json::optionalOrNone<DMMessage>(json, "message");
    if (!message)
        text = json::optionalOrNone<QString>(json, "message");
}

} // namespace

// value_or evaluates its argument first, so the default address is built on every call, even when
// an avatar is found.
QUrl DMUserBrief::avatarImageURL() const {
    return firstImageAddress(avatarURL, avatar).value_or(apiURL(QStringLiteral("images/default-avatar.png")));
}

// The larger image comes first here; DMGalleryPhoto::imageURL takes the two the other way round.
std::optional<QUrl> DMPhotoAttachment::imageURL() const {
    return firstImageAddress(mediumURL, thumbnailURL);
}

// The thumbnail comes first, the reverse of DMPhotoAttachment::imageURL, so the two calls must not
// be merged into one fixed order.
std::optional<QUrl> DMGalleryPhoto::imageURL() const {
    return firstImageAddress(thumbnailURL, mediumURL);
}

// Takes in the same members that the defaulted operator== compares. Equal values must hash alike,
// and a member added to the record should be added here too, or values that differ only in it will
// collide.
size_t qHash(const DMUserBrief& value, size_t seed) noexcept {
    return hashRecord(seed, value.id, value.username, value.avatar, value.avatarURL);
}

size_t qHash(const DMPhotoAttachment& value, size_t seed) noexcept {
    return hashRecord(seed, value.id, value.title, value.thumbnailURL, value.mediumURL);
}

size_t qHash(const DMConversation& value, size_t seed) noexcept {
    // The result of the first call is the seed of the second, so both halves count towards the
    // final hash. Dropping the assignment would lose the members listed here, the id among them.
    seed = hashRecord(seed, value.id, value.peer, value.initiatedAs, value.isFriend, value.unlocked,
                      value.lastMessageAt, value.lastMessagePreview, value.lastMessageSenderID);
    return hashRecord(seed, value.canSendText, value.canSendPhoto, value.canSendVoice,
                      value.privateIntroPending, value.pushMuted, value.statusMessage, value.canBlock,
                      value.blockedByPeer, value.peerDeletedMe, value.unreadCount);
}

// The hash covers the content and not just the id, in step with operator==: a message before and
// after its recall makes two different keys.
size_t qHash(const DMMessage& value, size_t seed) noexcept {
    return hashRecord(seed, value.id, value.conversationID, value.senderID, value.isMine, value.msgType,
                      value.body, value.photo, value.voiceURL, value.voiceDuration, value.isRecalled,
                      value.createdAt, value.sourceApp);
}

// The title and the addresses count as well, so two entries with the same id but different details
// remain distinct values.
size_t qHash(const DMGalleryPhoto& value, size_t seed) noexcept {
    return hashRecord(seed, value.id, value.title, value.username, value.thumbnailURL, value.mediumURL,
                      value.createdAt);
}

// A user without an id or username is an error, and it reaches further than this record, since a
// conversation requires its peer. Both avatar members may be missing; avatarImageURL covers that
// case.
void from_json(const nlohmann::json& json, DMUserBrief& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.avatarURL = json::optional<QString>(json, "avatar_url");
}

// When a message carries a photo, this reader applies in full: the photo may be absent, but one
// without an id or title does not read.
void from_json(const nlohmann::json& json, DMPhotoAttachment& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.title = json::required<QString>(json, "title");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.mediumURL = json::optional<QString>(json, "medium_url");
}

// Just id, peer and initiated_as are required. An object with those three alone reads as unlocked,
// open to text, photos and voice, not a friend, not muted and with 0 unread. The defaults repeat
// the member initialisers in the header, so change both together.
void from_json(const nlohmann::json& json, DMConversation& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.peer = json::required<DMUserBrief>(json, "peer");
    out.initiatedAs = json::required<QString>(json, "initiated_as");
    out.isFriend = json::orDefault<bool>(json, "is_friend", false);
    // Absence means allowed here, and likewise for the three can_send members below, whereas the
    // other flags default to false.
    out.unlocked = json::orDefault<bool>(json, "unlocked", true);
    out.lastMessageAt = json::optional<QString>(json, "last_message_at");
    // An absent preview becomes an empty string, so code that shows it needs no separate test for
    // absence.
    out.lastMessagePreview = json::orDefault<QString>(json, "last_message_preview", QString());
    out.lastMessageSenderID = json::optional<qint64>(json, "last_message_sender_id");
    out.canSendText = json::orDefault<bool>(json, "can_send_text", true);
    out.canSendPhoto = json::orDefault<bool>(json, "can_send_photo", true);
    out.canSendVoice = json::orDefault<bool>(json, "can_send_voice", true);
    out.privateIntroPending = json::orDefault<bool>(json, "private_intro_pending", false);
    out.pushMuted = json::orDefault<bool>(json, "push_muted", false);
    out.statusMessage = json::optional<QString>(json, "status_message");
    // Unlike the can_send flags, blocking has to be granted explicitly by the server.
    out.canBlock = json::orDefault<bool>(json, "can_block", false);
    out.blockedByPeer = json::orDefault<bool>(json, "blocked_by_peer", false);
    out.peerDeletedMe = json::orDefault<bool>(json, "peer_deleted_me", false);
    out.unreadCount = json::orDefault<qint64>(json, "unread_count", 0);
}

// Most members are required, so within a "messages" list one malformed entry makes the list fail.
// The single "message" of a send or recall reply is treated more gently by readMessageOrText.
void from_json(const nlohmann::json& json, DMMessage& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.conversationID = json::required<qint64>(json, "conversation_id");
    out.senderID = json::required<qint64>(json, "sender_id");
    out.isMine = json::required<bool>(json, "is_mine");
    out.msgType = json::required<QString>(json, "msg_type");
    out.body = json::required<QString>(json, "body");
    // The photo and voice members are read whatever msg_type says; no rule here ties the type to
    // the attachment.
    out.photo = json::optional<DMPhotoAttachment>(json, "photo");
    out.voiceURL = json::optional<QString>(json, "voice_url");
    out.voiceDuration = json::optional<double>(json, "voice_duration");
    out.isRecalled = json::required<bool>(json, "is_recalled");
    out.createdAt = json::required<QString>(json, "created_at");
    out.sourceApp = json::optional<QString>(json, "source_app");
}

// created_at may be absent here, while a message must have it.
void from_json(const nlohmann::json& json, DMGalleryPhoto& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.title = json::required<QString>(json, "title");
    out.username = json::required<QString>(json, "username");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.mediumURL = json::optional<QString>(json, "medium_url");
    out.createdAt = json::optional<QString>(json, "created_at");
}

// The list is optional so that a refusal such as {"success": false, "message": "..."} still
// decodes and its text can reach the user. Whether the list is there on success is checked by
// fetchDMConversations.
void from_json(const nlohmann::json& json, DMConversationsResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.conversations = json::optional<QList<DMConversation>>(json, "conversations");
    out.message = json::optional<QString>(json, "message");
}

// As with the other replies, an absent conversation is no decoding error; openDMConversation turns
// it into a refusal.
void from_json(const nlohmann::json& json, DMOpenResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.conversation = json::optional<DMConversation>(json, "conversation");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, DMMessagesResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.conversation = json::optional<DMConversation>(json, "conversation");
    out.messages = json::optional<QList<DMMessage>>(json, "messages");
    // This wire name is in camel case, unlike its neighbours. Written as has_more it would not be
    // found, and paging would end after the first page.
    out.hasMore = json::optional<bool>(json, "hasMore");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, DMSendTextResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    // optionalOrNone is used here, where the other replies use optional: a conversation of the
    // wrong shape becomes absent instead of failing the decoding, so a text in "message" can still
    // be reported.
    out.conversation = json::optionalOrNone<DMConversation>(json, "conversation");
    // Must go through the helper, because the server uses the one name "message" for the sent
    // message and for an error text.
    readMessageOrText(json, out.message, out.messageText);
}

// The sent items arrive under "messages", which leaves "message" free to be a plain text, so no
// choice between two kinds is needed.
void from_json(const nlohmann::json& json, DMSendPhotosResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.messages = json::optional<QList<DMMessage>>(json, "messages");
    out.conversation = json::optional<DMConversation>(json, "conversation");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, DMRecallResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    // On success "message" should hold the recalled record; a text lands in messageText and leaves
    // the record absent, which recallDMMessage refuses.
    readMessageOrText(json, out.message, out.messageText);
}

void from_json(const nlohmann::json& json, DMGalleryResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.photos = json::optional<QList<DMGalleryPhoto>>(json, "photos");
    // Kept optional so that an absent total can be told from a real 0; fetchDMGalleryPhotos
    // supplies the fallback.
    out.total = json::optional<qint64>(json, "total");
    out.message = json::optional<QString>(json, "message");
}

// Also reads the reply to a block, which is an alias of this type.
void from_json(const nlohmann::json& json, DMUpdateChatSettingsResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.conversation = json::optional<DMConversation>(json, "conversation");
    out.message = json::optional<QString>(json, "message");
}

void from_json(const nlohmann::json& json, DMDeleteFriendResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    // Stays optional so that the caller can require an explicit true.
    out.deleted = json::optional<bool>(json, "deleted");
    out.message = json::optional<QString>(json, "message");
    out.peerID = json::optional<qint64>(json, "peer_id");
}

// There is no payload, so the text matters just when "success" is false.
void from_json(const nlohmann::json& json, DMReportUserResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
}

// Uses the same member names as from_json above, so a written record can be read back; rename a
// member in both places. Assigning object() first discards whatever the target held before.
void to_json(nlohmann::ordered_json& json, const DMUserBrief& value) {
    json = nlohmann::ordered_json::object();
    json["id"] = value.id;
    json["username"] = dmUtf8(value.username);
    json::putOptional(json, "avatar", value.avatar);
    json::putOptional(json, "avatar_url", value.avatarURL);
}

// Also called by the DMMessage writer for its nested photo, so a change here alters written
// messages as well.
void to_json(nlohmann::ordered_json& json, const DMPhotoAttachment& value) {
    json = nlohmann::ordered_json::object();
    json["id"] = value.id;
    json["title"] = dmUtf8(value.title);
    json::putOptional(json, "thumbnail_url", value.thumbnailURL);
    json::putOptional(json, "medium_url", value.mediumURL);
}

void to_json(nlohmann::ordered_json& json, const DMMessage& value) {
    json = nlohmann::ordered_json::object();
    json["id"] = value.id;
    json["conversation_id"] = value.conversationID;
    json["sender_id"] = value.senderID;
    json["is_mine"] = value.isMine;
    json["msg_type"] = dmUtf8(value.msgType);
    json["body"] = dmUtf8(value.body);
    // Without a photo the member is left out altogether, not written as null. Its place between
    // "body" and "voice_url" is fixed by this order of statements.
    if (value.photo) {
        nlohmann::ordered_json photo;
        to_json(photo, *value.photo);
        json["photo"] = std::move(photo);
    }
    json::putOptional(json, "voice_url", value.voiceURL);
    json::putOptional(json, "voice_duration", value.voiceDuration);
    json["is_recalled"] = value.isRecalled;
    json["created_at"] = dmUtf8(value.createdAt);
    json::putOptional(json, "source_app", value.sourceApp);
}

// Mirrors the reader of the gallery photo, including created_at, which goes through putOptional
// because the record may lack it.
void to_json(nlohmann::ordered_json& json, const DMGalleryPhoto& value) {
    json = nlohmann::ordered_json::object();
    json["id"] = value.id;
    json["title"] = dmUtf8(value.title);
    json["username"] = dmUtf8(value.username);
    json::putOptional(json, "thumbnail_url", value.thumbnailURL);
    json::putOptional(json, "medium_url", value.mediumURL);
    json::putOptional(json, "created_at", value.createdAt);
}

void to_json(nlohmann::ordered_json& json, const DMSendTextBody& value) {
    json = nlohmann::ordered_json::object();
    // All operations share one path, so this word is what tells the server which of them is meant.
    json["action"] = "send_text";
    json["conversation_id"] = value.conversationID;
    // The text is encoded without trimming, so leading blanks and line breaks are kept.
    json["body"] = dmUtf8(value.body);
    json["source_app"] = "skyvane";
}

void to_json(nlohmann::ordered_json& json, const DMSendPhotosBody& value) {
    json = nlohmann::ordered_json::object();
    json["action"] = "send_photos";
    json["conversation_id"] = value.conversationID;
    // Starting from array() matters for an empty list: it is written as [], where a default value
    // would stay null. Photo ids 4 and 9 give [4, 9], in the order given.
    auto ids = nlohmann::ordered_json::array();
    for (qint64 id : value.photoIDs)
        ids.push_back(id);
    json["photo_ids"] = std::move(ids);
    json["source_app"] = "skyvane";
}

// The message id suffices; no conversation is named.
void to_json(nlohmann::ordered_json& json, const DMRecallBody& value) {
    json = nlohmann::ordered_json::object();
    json["action"] = "recall";
    json["message_id"] = value.messageID;
}

void to_json(nlohmann::ordered_json& json, const DMUpdateChatSettingsBody& value) {
    json = nlohmann::ordered_json::object();
    json["action"] = "update_chat_settings";
    json["conversation_id"] = value.conversationID;
    // Written for false as well, since false is the request to unmute.
    json["push_muted"] = value.pushMuted;
}

// Carries the same member as the block body. Only the body type tells the two commands apart, so
// the type passed to postDM decides between deleting and blocking.
void to_json(nlohmann::ordered_json& json, const DMDeleteFriendBody& value) {
    json = nlohmann::ordered_json::object();
    json["action"] = "delete_friend";
    json["conversation_id"] = value.conversationID;
}

// Identical in shape to the delete body but for the action, which is why the two have separate
// types.
void to_json(nlohmann::ordered_json& json, const DMBlockUserBody& value) {
    json = nlohmann::ordered_json::object();
    json["action"] = "block_user";
    json["conversation_id"] = value.conversationID;
}

void to_json(nlohmann::ordered_json& json, const DMReportUserBody& value) {
    json = nlohmann::ordered_json::object();
    json["action"] = "report_user";
    // A report is addressed to a person, so this is the peer's user id; the conversation id used
    // by the other commands would name something else.
    json["peer_id"] = value.peerID;
    json["reason"] = dmUtf8(value.reason);
    json["source_app"] = "skyvane";
}

} // namespace skyvane
