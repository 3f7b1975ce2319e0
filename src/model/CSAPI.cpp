/*
 * Reads, writes and hashes the records of the customer-service chat and runs its requests against
 * one endpoint. Each public request names an action and goes through get or post, which await one
 * Envelope, throw if the server refused, and otherwise hand the envelope back. The request then
 * picks out its own few fields and fills gaps with defaults. Because the refusal check sits in get
 * and post, no request sees an envelope whose success is false. The JSON readers also serve the
 * records nested in the envelope, and the toJSON writers put the same records back under the same
 * keys.
 */
#include "model/CSAPI.h"

#include "model/JsonRead.h"
#include "model/RecordHash.h"
#include "net/APIRequest.h"
#include "net/Localization.h"

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

// Shared by get and post; the action, in the query or in the body, is what tells the requests
// apart.
const QString kCustomerServicePath = QStringLiteral("api/mobile/cs.php");

// An empty address counts as absent, so a caller trying several addresses moves on to the next one
// instead of ending with a URL made from nothing.
std::optional<QUrl> csAbsoluteImage(const std::optional<QString>& address) {
    if (!address || address->isEmpty())
        return std::nullopt;
    return apiURL(*address);
}

// The fallback is a UTF-8 literal that passes through localizedText, while the server's own
// message goes out unchanged. Being noreturn, it lets a caller use the checked value straight
// after the call.
[[noreturn]] void throwCSRefusal(const CSAPI::Envelope& reply, const char* fallback) {
    throw APIError::server(reply.message.value_or(localizedText(QString::fromUtf8(fallback))));
}

// Gives JSON null for an absent value, which is what a default-built ordered_json holds. The
// message writer tests the optional before it calls, so an absent photo or sender leaves its key
// out instead of appearing as null.
template <class T> nlohmann::ordered_json csOptionalRecord(const std::optional<T>& value) {
    return value ? toJSON(*value) : nlohmann::ordered_json();
}

} // namespace

std::optional<QUrl> CSPhotoAttachment::imageURL() const {
    // Empty text falls through as well: a medium address of "" with a thumbnail of "t/5.jpg" gives
    // the thumbnail's URL.
    if (auto medium = csAbsoluteImage(mediumURL))
        return medium;
    return csAbsoluteImage(thumbnailURL);
}

// Only the id may enter the hash, because equality compares only the id. With the title mixed in,
// a thread and its retitled copy would be equal yet hash apart, and a QSet could hold both.
size_t qHash(const CSThread& thread, size_t seed) noexcept {
    return hashRecord(seed, thread.id);
}
size_t qHash(const CSUserBrief& user, size_t seed) noexcept {
    return hashRecord(seed, user.id, user.username, user.avatar, user.avatarURL);
}
size_t qHash(const CSPhotoAttachment& photo, size_t seed) noexcept {
    return hashRecord(seed, photo.id, photo.title, photo.thumbnailURL, photo.mediumURL);
}
// Covers the same fields as the defaulted equality. A field added to the struct joins the equality
// by itself but has to be added here by hand; forgetting it costs extra collisions, not wrong
// matches.
size_t qHash(const CSMessage& message, size_t seed) noexcept {
    return hashRecord(seed, message.id, message.threadID, message.senderID, message.isMine, message.isStaff,
                      message.msgType, message.body, message.photo, message.sender, message.createdAt);
}
size_t qHash(const CSGalleryPhoto& photo, size_t seed) noexcept {
    return hashRecord(seed, photo.id, photo.title, photo.username, photo.thumbnailURL, photo.mediumURL);
}
size_t qHash(const CSAgent& agent, size_t seed) noexcept {
    return hashRecord(seed, agent.id, agent.username, agent.avatarURL);
}

void from_json(const nlohmann::json& json, CSUserBrief& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.username = json::required<QString>(json, "username");
    out.avatar = json::optional<QString>(json, "avatar");
    out.avatarURL = json::optional<QString>(json, "avatar_url");
}

void from_json(const nlohmann::json& json, CSPhotoAttachment& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.title = json::optional<QString>(json, "title");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.mediumURL = json::optional<QString>(json, "medium_url");
}

// Defaults cannot be told from sent values afterwards: a thread without "user_id" and one with 0
// both end with userID 0. Where that difference matters, as for the times, the member is an
// optional.
void from_json(const nlohmann::json& json, CSThread& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.title = json::orDefault<QString>(json, "title", QString());
    // Same default as the member initialiser in the struct. Change both together, or threads read
    // from JSON and threads built in code start with different kinds.
    out.kind = json::orDefault<QString>(json, "kind", QStringLiteral("feedback"));
    out.userID = json::orDefault<qint64>(json, "user_id", 0);
    out.lastMessageAt = json::optional<QString>(json, "last_message_at");
    out.lastMessagePreview = json::orDefault<QString>(json, "last_message_preview", QString());
    out.awaitingStaff = json::orDefault<bool>(json, "awaiting_staff", false);
    // Has to come after awaitingStaff is read, since that value is the default here. With
    // "awaiting_staff" true and no "has_unread_dot" the mark is on; an explicit false keeps it
    // off.
    out.hasUnreadDot = json::orDefault<bool>(json, "has_unread_dot", out.awaitingStaff);
    out.createdAt = json::optional<QString>(json, "created_at");
    out.user = json::optional<CSUserBrief>(json, "user");
    out.reportReason = json::orDefault<QString>(json, "report_reason", QString());
    out.reportedPhoto = json::optional<CSPhotoAttachment>(json, "reported_photo");
}

void from_json(const nlohmann::json& json, CSMessage& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.threadID = json::required<qint64>(json, "thread_id");
    out.senderID = json::required<qint64>(json, "sender_id");
    out.isMine = json::required<bool>(json, "is_mine");
    out.isStaff = json::required<bool>(json, "is_staff");
    out.msgType = json::required<QString>(json, "msg_type");
    out.body = json::required<QString>(json, "body");
    out.photo = json::optional<CSPhotoAttachment>(json, "photo");
    out.sender = json::optional<CSUserBrief>(json, "sender");
    out.createdAt = json::required<QString>(json, "created_at");
}

void from_json(const nlohmann::json& json, CSGalleryPhoto& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.title = json::optional<QString>(json, "title");
    out.username = json::optional<QString>(json, "username");
    out.thumbnailURL = json::optional<QString>(json, "thumbnail_url");
    out.mediumURL = json::optional<QString>(json, "medium_url");
}

void from_json(const nlohmann::json& json, CSAgent& out) {
    json::requireObject(json);
    out.id = json::required<qint64>(json, "id");
    out.username = json::required<QString>(json, "username");
    out.avatarURL = json::optional<QString>(json, "avatar_url");
}

// One shape answers every action, so only the success flag can be required. The whole reply is
// read before get or post looks at that flag; a refusal with a wrongly typed field therefore fails
// as a read error, without the server's message.
void from_json(const nlohmann::json& json, CSAPI::Envelope& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.message = json::optional<QString>(json, "message");
    out.canStaff = json::optional<bool>(json, "can_staff");
    out.isAdmin = json::optional<bool>(json, "is_admin");
    out.pendingCount = json::optional<qint64>(json, "pending_count");
    out.threads = json::optional<QList<CSThread>>(json, "threads");
    out.thread = json::optional<CSThread>(json, "thread");
    out.messages = json::optional<QList<CSMessage>>(json, "messages");
    out.hasMore = json::optional<bool>(json, "has_more");
    out.photos = json::optional<QList<CSGalleryPhoto>>(json, "photos");
    out.agents = json::optional<QList<CSAgent>>(json, "agents");
    out.reviewers = json::optional<QList<CSAgent>>(json, "reviewers");
    out.handoffMessage = json::optional<CSMessage>(json, "handoff_message");
    // The sent chat message travels under "msg", because "message" is already the reply's text for
    // the user.
    out.sentMessage = json::optional<CSMessage>(json, "msg");
}

// Strings pass through toStdString, which gives UTF-8, the encoding nlohmann expects.
nlohmann::ordered_json toJSON(const CSUserBrief& value) {
    nlohmann::ordered_json out = {{"id", value.id}, {"username", value.username.toStdString()}};
    json::putOptional(out, "avatar", value.avatar);
    json::putOptional(out, "avatar_url", value.avatarURL);
    return out;
}

nlohmann::ordered_json toJSON(const CSPhotoAttachment& value) {
    nlohmann::ordered_json out = {{"id", value.id}};
    json::putOptional(out, "title", value.title);
    json::putOptional(out, "thumbnail_url", value.thumbnailURL);
    json::putOptional(out, "medium_url", value.mediumURL);
    return out;
}

// An ordered_json keeps insertion order, so these statements fix the order of the keys; that is
// why the optional ones are written between the others. Defaults are written out too: a thread
// read without a title gets an empty "title".
nlohmann::ordered_json toJSON(const CSThread& value) {
    nlohmann::ordered_json out = {{"id", value.id},
                                  {"title", value.title.toStdString()},
                                  {"kind", value.kind.toStdString()},
                                  {"user_id", value.userID}};
    json::putOptional(out, "last_message_at", value.lastMessageAt);
    out["last_message_preview"] = value.lastMessagePreview.toStdString();
    out["awaiting_staff"] = value.awaitingStaff;
    out["has_unread_dot"] = value.hasUnreadDot;
    json::putOptional(out, "created_at", value.createdAt);
    // Without this test an absent user would be dereferenced. The key is left out, which the
    // reader turns back into an empty optional.
    if (value.user)
        out["user"] = toJSON(*value.user);
    out["report_reason"] = value.reportReason.toStdString();
    if (value.reportedPhoto)
        out["reported_photo"] = toJSON(*value.reportedPhoto);
    return out;
}

nlohmann::ordered_json toJSON(const CSMessage& value) {
    nlohmann::ordered_json out = {{"id", value.id},
                                  {"thread_id", value.threadID},
                                  {"sender_id", value.senderID},
                                  {"is_mine", value.isMine},
                                  {"is_staff", value.isStaff},
                                  {"msg_type", value.msgType.toStdString()},
                                  {"body", value.body.toStdString()}};
    if (value.photo)
        out["photo"] = csOptionalRecord(value.photo);
    if (value.sender)
        out["sender"] = csOptionalRecord(value.sender);
    // Written after the two optional records so that the keys keep the order in which the reader
    // takes them.
    out["created_at"] = value.createdAt.toStdString();
    return out;
}

nlohmann::ordered_json toJSON(const CSGalleryPhoto& value) {
    nlohmann::ordered_json out = {{"id", value.id}};
    json::putOptional(out, "title", value.title);
    json::putOptional(out, "username", value.username);
    json::putOptional(out, "thumbnail_url", value.thumbnailURL);
    json::putOptional(out, "medium_url", value.mediumURL);
    return out;
}

nlohmann::ordered_json toJSON(const CSAgent& value) {
    nlohmann::ordered_json out = {{"id", value.id}, {"username", value.username.toStdString()}};
    json::putOptional(out, "avatar_url", value.avatarURL);
    return out;
}

// Only the action is present for every post; which other fields are set depends on the action.
// Creating a thread, for instance, sets the body alone, as there is no thread id yet.
nlohmann::ordered_json CSAPI::encode(const ActionBody& body) {
    nlohmann::ordered_json out = {{"action", body.action.toStdString()}};
    json::putOptional(out, "body", body.body);
    json::putOptional(out, "thread_id", body.threadID);
    json::putOptional(out, "as_staff", body.asStaff);
    return out;
}

// The parameters are taken by value because the coroutine can outlive the caller's expression: its
// frame keeps its own copies while the request is pending. For thread 7 before message 120, the
// query holds action, thread_id=7 and before_id=120, in that order.
QCoro::Task<CSAPI::Envelope> CSAPI::get(QString action, std::optional<qint64> threadID,
                                        std::optional<qint64> beforeID, CancellationToken cancel) {
    QueryItems query{{QStringLiteral("action"), action}};
    if (threadID)
        query.append({QStringLiteral("thread_id"), QString::number(*threadID)});
    if (beforeID)
        query.append({QStringLiteral("before_id"), QString::number(*beforeID)});
    auto requesting =
        getRecord<Envelope>(&APIClient::shared(), kCustomerServicePath, std::move(query), cancel);
    Envelope reply = co_await std::move(requesting);
    // All reads share this one default text, unlike the posts, which each bring their own.
    if (!reply.success)
        throwCSRefusal(reply, "加载失败");
    co_return reply;
}

// The fallback is the untranslated text for this action and is localised here. The body is encoded
// before the first suspension, so nothing of it is needed while the reply is awaited.
QCoro::Task<CSAPI::Envelope> CSAPI::post(ActionBody body, QString fallback, CancellationToken cancel) {
    auto posting = postJSONRecord<Envelope>(&APIClient::shared(), kCustomerServicePath, encode(body), cancel);
    Envelope reply = co_await std::move(posting);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(fallback)));
    co_return reply;
}

// Missing flags count as false and a missing count as 0, so a reply that says nothing about rights
// grants none.
QCoro::Task<CSAPI::Status> CSAPI::status(CancellationToken cancel) {
    auto asking = get(QStringLiteral("status"), std::nullopt, std::nullopt, cancel);
    const Envelope reply = co_await std::move(asking);
    co_return Status{reply.canStaff.value_or(false), reply.isAdmin.value_or(false),
                     reply.pendingCount.value_or(0)};
}

// An absent list becomes an empty one; a caller cannot tell "no threads" from "threads not sent".
QCoro::Task<CSAPI::StaffThreads> CSAPI::staffThreads(CancellationToken cancel) {
    auto asking = get(QStringLiteral("staff_threads"), std::nullopt, std::nullopt, cancel);
    Envelope reply = co_await std::move(asking);
    co_return StaffThreads{reply.threads.value_or(QList<CSThread>{}), reply.pendingCount.value_or(0)};
}

QCoro::Task<QList<CSThread>> CSAPI::myThreads(CancellationToken cancel) {
    auto asking = get(QStringLiteral("my_threads"), std::nullopt, std::nullopt, cancel);
    Envelope reply = co_await std::move(asking);
    co_return reply.threads.value_or(QList<CSThread>{});
}

QCoro::Task<CSThread> CSAPI::createThread(QString body, CancellationToken cancel) {
    // Filled by position: action, body, threadID, asStaff. Reordering the members of ActionBody
    // would change what the two empty values stand for.
    ActionBody action{QStringLiteral("create_thread"), std::move(body), std::nullopt, std::nullopt};
    auto posting = post(std::move(action), QStringLiteral("创建失败"), cancel);
    Envelope reply = co_await std::move(posting);
    // Success alone is not enough here, since the result is the thread itself. This test also
    // guards the dereference below; a reply that has a message but no thread throws that message.
    if (!reply.thread)
        throwCSRefusal(reply, "创建失败");
    co_return std::move(*reply.thread);
}

// The first page is asked for with no beforeID. The thread stays optional in the result, so a
// caller has to test it, whereas missing messages become an empty list and a missing hasMore ends
// the paging.
QCoro::Task<CSAPI::MessagesPage> CSAPI::messages(qint64 threadID, std::optional<qint64> beforeID,
                                                 CancellationToken cancel) {
    auto asking = get(QStringLiteral("messages"), threadID, beforeID, cancel);
    Envelope reply = co_await std::move(asking);
    co_return MessagesPage{std::move(reply.thread), reply.messages.value_or(QList<CSMessage>{}),
                           reply.hasMore.value_or(false)};
}

QCoro::Task<CSAPI::Sent> CSAPI::sendText(qint64 threadID, QString body, bool asStaff,
                                         CancellationToken cancel) {
    // The staff flag is set even when it is false, so it differs from createThread, which leaves
    // it empty.
    ActionBody action{QStringLiteral("send_text"), std::move(body), threadID, asStaff};
    auto posting = post(std::move(action), QStringLiteral("发送失败"), cancel);
    Envelope reply = co_await std::move(posting);
    // All three parts may be absent although the send succeeded; they are handed on as they came,
    // and the caller must test each one.
    co_return Sent{std::move(reply.sentMessage), std::move(reply.handoffMessage), std::move(reply.thread)};
}

} // namespace skyvane
