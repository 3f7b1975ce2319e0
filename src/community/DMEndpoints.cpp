/*
 * Turns every direct-message operation into one request and one checked result. Queries go through
 * getDM with an "action" item, JSON commands go through postDM with the action inside the encoded
 * body, and the voice upload builds its multipart request itself. After the await, an operation
 * tests "success" together with the members it has to return, and hands any shortfall to
 * refuseDMReply, which throws. The optionals of a reply may therefore be dereferenced only below
 * that test. Nothing is remembered here between calls.
 */
#include "community/DMEndpoints.h"

#include "model/MultipartFormBody.h"
#include "net/APIRequest.h"
#include "net/Errors.h"
#include "net/Localization.h"

namespace skyvane {

namespace {

const char kDMPath[] = "api/mobile/dm.php";

QString dmPath() {
    return QString::fromLatin1(kDMPath);
}

// Being noreturn, it lets a caller dereference the reply's optionals right after the check, and
// lets sentMessageOrThrow end without a return. A server text wins whenever it is present. The
// fallback literals are Chinese, so they are decoded as UTF-8; Latin-1 would garble them.
[[noreturn]] void refuseDMReply(const std::optional<QString>& message, const char* failureText) {
    if (message)
        throw APIError::server(*message);
    throw APIError::server(localizedText(QString::fromUtf8(failureText)));
}

// Reply has to be named by the caller, since it appears in no parameter. The arguments are taken
// by value, so the coroutine owns them and no caller's variable has to outlive the wait.
template <class Reply> QCoro::Task<Reply> getDM(QueryItems query, CancellationToken cancel) {
    auto fetching = getRecord<Reply>(&APIClient::shared(), dmPath(), std::move(query), std::move(cancel));
    co_return co_await std::move(fetching);
}

// Body is deduced from the argument, and its type selects the to_json overload, which in turn
// writes the "action". A new command therefore needs a body type with its own overload.
template <class Reply, class Body> QCoro::Task<Reply> postDM(Body body, CancellationToken cancel) {
    // An ordered_json keeps members in the order in which to_json inserts them.
    nlohmann::ordered_json encoded;
    to_json(encoded, body);
    auto posting =
        postJSONRecord<Reply>(&APIClient::shared(), dmPath(), std::move(encoded), std::move(cancel));
    co_return co_await std::move(posting);
}

// The name is decoded as Latin-1, so it has to be a plain ASCII literal; text from the user
// belongs in value.
QueryItem dmQueryItem(const char* name, const QString& value) {
    return {QString::fromLatin1(name), value};
}

// Serves both text and voice sends, because DMSendVoiceResponse is an alias of DMSendTextResponse.
// A reply that claims success but lacks the message object or the conversation is refused as well,
// with messageText if "message" held a text.
DMSentMessage sentMessageOrThrow(const DMSendTextResponse& reply) {
    if (reply.success && reply.message && reply.conversation)
        return {*reply.message, *reply.conversation};
    refuseDMReply(reply.messageText, "发送失败");
}

} // namespace

// The value is rounded, not cut: 3.456 becomes "3.46", and 7 becomes "7.00".
QString formatVoiceDuration(double seconds) {
    // QString::asprintf ignores the locale: the decimal mark is always a full stop.
    return QString::asprintf("%.2f", seconds);
}

QCoro::Task<QList<DMConversation>> fetchDMConversations(CancellationToken cancel) {
    QueryItems query{dmQueryItem("action", QStringLiteral("conversations"))};
    auto fetching = getDM<DMConversationsResponse>(std::move(query), std::move(cancel));
    const DMConversationsResponse reply = co_await std::move(fetching);
    // An empty list is a valid answer and is returned; a list that is absent counts as a failure.
    if (!reply.success || !reply.conversations)
        refuseDMReply(reply.message, "加载失败");
    co_return *reply.conversations;
}

// Opening a conversation travels as a query, not as a JSON body. The mode is passed on without a
// check, so the caller must supply a value the server knows.
QCoro::Task<DMConversation> openDMConversation(qint64 peerID, QString mode, CancellationToken cancel) {
    QueryItems query{dmQueryItem("action", QStringLiteral("open")),
                     dmQueryItem("peer_id", QString::number(peerID)), dmQueryItem("mode", mode)};
    auto opening = getDM<DMOpenResponse>(std::move(query), std::move(cancel));
    const DMOpenResponse reply = co_await std::move(opening);
    if (!reply.success || !reply.conversation)
        refuseDMReply(reply.message, "无法打开会话");
    co_return *reply.conversation;
}

QCoro::Task<DMMessagePage> fetchDMMessages(qint64 conversationID, std::optional<qint64> beforeID, int limit,
                                           CancellationToken cancel) {
    // Conversation 7 with limit 40 and before id 120 asks for action=messages, conversation_id=7,
    // limit=40 and before_id=120; without a before id the last item is left out.
    QueryItems query{dmQueryItem("action", QStringLiteral("messages")),
                     dmQueryItem("conversation_id", QString::number(conversationID)),
                     dmQueryItem("limit", QString::number(limit))};
    if (beforeID && *beforeID > 0)
        query.append(dmQueryItem("before_id", QString::number(*beforeID)));
    auto fetching = getDM<DMMessagesResponse>(std::move(query), std::move(cancel));
    const DMMessagesResponse reply = co_await std::move(fetching);
    if (!reply.success || !reply.conversation || !reply.messages)
        refuseDMReply(reply.message, "加载消息失败");
    // A reply without "hasMore" is taken as the last page, so a caller that pages on this flag
    // stops.
    co_return DMMessagePage{*reply.conversation, *reply.messages, reply.hasMore.value_or(false)};
}

QCoro::Task<DMSentMessage> sendDMText(qint64 conversationID, QString text, CancellationToken cancel) {
    auto sending =
        postDM<DMSendTextResponse>(DMSendTextBody{conversationID, std::move(text)}, std::move(cancel));
    const DMSendTextResponse reply = co_await std::move(sending);
    co_return sentMessageOrThrow(reply);
}

QCoro::Task<DMSentPhotos> sendDMPhotos(qint64 conversationID, QList<qint64> photoIDs,
                                       CancellationToken cancel) {
    auto sending = postDM<DMSendPhotosResponse>(DMSendPhotosBody{conversationID, std::move(photoIDs)},
                                                std::move(cancel));
    const DMSendPhotosResponse reply = co_await std::move(sending);
    // Both the messages and the updated conversation are needed to fill DMSentPhotos, so a reply
    // with just one of them is refused.
    if (!reply.success || !reply.messages || !reply.conversation)
        refuseDMReply(reply.message, "发送失败");
    co_return DMSentPhotos{*reply.messages, *reply.conversation};
}

QCoro::Task<DMSentMessage> sendDMVoice(qint64 conversationID, QByteArray audio, double durationSeconds,
                                       ProgressFunction progress, CancellationToken cancel) {
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("conversation_id"), QString::number(conversationID));
    // The form fields are text, so the duration is formatted here, independent of the user's
    // locale.
    fields.insert(QStringLiteral("duration"), formatVoiceDuration(durationSeconds));
    fields.insert(QStringLiteral("source_app"), QStringLiteral("skyvane"));
    MultipartFormBody form = MultipartFormBody::build(
        fields, QStringLiteral("voice"), QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4"), audio);
    // The body is the multipart form, so the action is put into the address, and the separate
    // query list below stays empty.
    QString path = dmPath() + QStringLiteral("?action=send_voice");
    QString method = QStringLiteral("POST");
    std::optional<QByteArray> body = std::move(form.data);
    // The content type must come from the same form as the data, since a multipart type names the
    // boundary that separates the parts in the body.
    std::optional<QString> contentType = form.contentType;
    // progress and cancel are passed without std::move because both are used again after the
    // await.
    auto uploading = APIClient::shared().request<DMSendVoiceResponse>(
        std::move(path), std::move(method), QueryItems{}, std::move(body), std::move(contentType), progress,
        cancel);
    const DMSendVoiceResponse reply = co_await std::move(uploading);
    // Checked before the final progress call, so an upload cancelled while its reply was arriving
    // does not report 1.0.
    cancel.throwIfCancelled();
    // The default progress is empty and must not be called. The 1.0 marks the end of the transfer,
    // not its acceptance: it comes before the reply is checked, so a refused upload reports it
    // too.
    if (progress)
        progress(1.0);
    co_return sentMessageOrThrow(reply);
}

QCoro::Task<DMMessage> recallDMMessage(qint64 messageID, CancellationToken cancel) {
    auto recalling = postDM<DMRecallResponse>(DMRecallBody{messageID}, std::move(cancel));
    const DMRecallResponse reply = co_await std::move(recalling);
    // In this reply "message" may be the recalled message or a text; only the object satisfies the
    // check, and the text becomes the error.
    if (!reply.success || !reply.message)
        refuseDMReply(reply.messageText, "撤回失败");
    co_return *reply.message;
}

QCoro::Task<DMGalleryPage> fetchDMGalleryPhotos(QString search, int offset, int limit,
                                                CancellationToken cancel) {
    QueryItems query{dmQueryItem("action", QStringLiteral("gallery_photos")),
                     dmQueryItem("limit", QString::number(limit)),
                     dmQueryItem("offset", QString::number(offset))};
    // Trimming decides both what is sent and whether anything is: "  sky " searches for "sky",
    // while a search of blanks lists photos without a filter.
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty())
        query.append(dmQueryItem("search", trimmed));
    auto fetching = getDM<DMGalleryResponse>(std::move(query), std::move(cancel));
    const DMGalleryResponse reply = co_await std::move(fetching);
    if (!reply.success || !reply.photos)
        refuseDMReply(reply.message, "加载图库失败");
    // Without a "total", a page of 12 photos reports 12. An empty page is still a success.
    co_return DMGalleryPage{*reply.photos, reply.total.value_or(reply.photos->size())};
}

QCoro::Task<DMConversation> updateDMChatSettings(qint64 conversationID, bool pushMuted,
                                                 CancellationToken cancel) {
    // pushMuted is the state wanted, not a toggle, so sending the same value twice asks for the
    // same setting.
    auto saving = postDM<DMUpdateChatSettingsResponse>(DMUpdateChatSettingsBody{conversationID, pushMuted},
                                                       std::move(cancel));
    const DMUpdateChatSettingsResponse reply = co_await std::move(saving);
    if (!reply.success || !reply.conversation)
        refuseDMReply(reply.message, "保存失败");
    co_return *reply.conversation;
}

QCoro::Task<void> deleteDMFriend(qint64 conversationID, CancellationToken cancel) {
    auto deleting = postDM<DMDeleteFriendResponse>(DMDeleteFriendBody{conversationID}, std::move(cancel));
    const DMDeleteFriendResponse reply = co_await std::move(deleting);
    // Comparing the optional with true refuses both an absent "deleted" and an explicit false;
    // "success" alone does not count as a deletion.
    if (!reply.success || reply.deleted != true)
        refuseDMReply(reply.message, "删除失败");
}

QCoro::Task<DMConversation> blockDMUser(qint64 conversationID, CancellationToken cancel) {
    auto blocking = postDM<DMBlockUserResponse>(DMBlockUserBody{conversationID}, std::move(cancel));
    const DMBlockUserResponse reply = co_await std::move(blocking);
    // The caller gets the conversation as the server describes it after the block, so the local
    // copy can be replaced instead of patched.
    if (!reply.success || !reply.conversation)
        refuseDMReply(reply.message, "拉黑失败");
    co_return *reply.conversation;
}

QCoro::Task<void> reportDMUser(qint64 peerID, QString reason, CancellationToken cancel) {
    auto reporting =
        postDM<DMReportUserResponse>(DMReportUserBody{peerID, std::move(reason)}, std::move(cancel));
    const DMReportUserResponse reply = co_await std::move(reporting);
    // A report has nothing to return, so "success" alone decides.
    if (!reply.success)
        refuseDMReply(reply.message, "举报失败");
}

} // namespace skyvane
