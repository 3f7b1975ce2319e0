// Direct messages ("api/mobile/dm.php") over in-memory state. sample_user has a friend
// conversation with sample_reviewer (more than one page, with photos, voices and a recalled
// message), a private one with sample_senior whose text sending is off until the peer answers,
// and unread counts on both. Voices, seeded or sent, are served by "api/mobile/dm_voice.php".

#include "RouteContext.h"
#include "SampleData.h"
#include "SampleServer.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTimeZone>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <numbers>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// The member who owns the seeded conversations. Other members start with an empty list, because
// conversations are looked up by owner.
constexpr qint64 kDMSampleUser = 5;

// One message of any type. photoID and voiceID carry the attachment, while msgType is only the
// label sent to the client, so code that sets one must set the other too.
struct DMSampleMessage {
    qint64 id = 0;
    qint64 conversationID = 0;
    qint64 senderID = 0;
    QString msgType = QStringLiteral("text");
    QString body;
    std::optional<qint64> photoID;
    std::optional<qint64> voiceID;
    double voiceDuration = 0;
    // Recalling sets this flag and deletes nothing: body and attachment ids stay in the state, and
    // dmMessageJSON and dmPreview hold them back.
    bool recalled = false;
    QString createdAt;
    QString sourceApp = QStringLiteral("skyvane");
};

// One member's view of a chat. Lookups require ownerID to match, so the peer doesn't see this
// record, and flags such as unread or pushMuted belong to the owner alone.
struct DMSampleConversation {
    qint64 id = 0;
    qint64 ownerID = 0; // whose view of the conversation this is
    qint64 peerID = 0;
    QString initiatedAs = QStringLiteral("friend");
    bool isFriend = true;
    // The three canSend flags hold the conversation's own permission. Blocking doesn't change
    // them; the JSON and the send handlers combine them with blocked.
    bool canSendText = true;
    bool canSendPhoto = true;
    bool canSendVoice = true;
    bool pushMuted = false;
    bool blocked = false;
    std::optional<QString> statusMessage;
    int unread = 0;
};

// Messages of all conversations share one list in rising id order. Paging relies on that order,
// since it takes the tail of the matching messages as the newest page.
struct DMSampleState {
    QList<DMSampleConversation> conversations;
    QList<DMSampleMessage> messages;
    QHash<qint64, QByteArray> voices; // id → bytes
    // MIME type for the bytes under the same id in voices; the two hashes are filled together.
    QHash<qint64, QByteArray> voiceTypes;
    qint64 nextMessageID = 1;
    qint64 nextConversationID = 1;
    qint64 nextVoiceID = 1;
    QList<QString> reports;
};

// Converts to Shanghai time so that new messages use the same zone and format as the seeded ones,
// whatever zone the host runs in.
QString dmNow() {
    return QDateTime::currentDateTime()
        .toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Shanghai")))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One second of a 660 Hz tone as 16-bit mono PCM in a WAV container.
QByteArray sampleToneWav(double seconds) {
    constexpr int rate = 22050;
    // The length follows the argument: the seeded 1.2 seconds give 26460 frames, or 52920 bytes at
    // two bytes per frame.
    const int frames = int(seconds * rate);
    QByteArray pcm;
    pcm.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        // Fades the tone in and out over 800 frames, about 36 ms, because an abrupt start or stop
        // is heard as a click. Frame 0 has factor 0, frame 400 has 0.5, and from frame 800 it is 1
        // until the fade-out.
        const double envelope = std::min(1.0, std::min(i, frames - i) / 800.0);
        // The peak of 9000 is well inside the 16-bit range of 32767, so the conversion can't
        // overflow.
        const auto sample = qint16(std::sin(2 * std::numbers::pi * 660.0 * i / rate) * 9000 * envelope);
        qToLittleEndian(sample, pcm.data() + 2 * i);
    }
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // WAV numbers are little-endian while QDataStream writes big-endian by default, so this must
    // come before the first number.
    out.setByteOrder(QDataStream::LittleEndian);
    // writeRawData is used for the tags because it adds no length prefix, which the << operator
    // for strings would.
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the remaining 36 header bytes plus the
    // samples, 52956 for the seeded tone.
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    // In order: format block length, PCM, one channel, frames per second, bytes per second
    // (44100), bytes per frame and bits per sample. Changing the rate, channels or sample width
    // means changing the derived values too.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}

nlohmann::ordered_json dmPeerJSON(const SampleMember& member) {
    nlohmann::ordered_json peer;
    peer["id"] = member.id;
    peer["username"] = utf8(member.username);
    peer["avatar"] = utf8(member.avatarPath());
    return peer;
}

// Picks the highest id and returns null for a conversation without messages. The pointer refers
// into state.messages, so it must not be kept across an append.
const DMSampleMessage* lastMessageOf(const DMSampleState& state, qint64 conversationID) {
    const DMSampleMessage* last = nullptr;
    for (const DMSampleMessage& message : state.messages) {
        if (message.conversationID == conversationID && (!last || message.id > last->id))
            last = &message;
    }
    return last;
}

// The recall test comes first, otherwise a recalled photo or voice would still show its kind in
// the conversation list.
QString dmPreview(const DMSampleMessage& message) {
    if (message.recalled)
        return QStringLiteral("[消息已撤回]");
    if (message.photoID)
        return QStringLiteral("[照片]");
    if (message.voiceID)
        return QStringLiteral("[语音]");
    return message.body;
}

// Builds the summary from the current state, including the newest message, so callers must finish
// changing the message and conversation before calling it. A conversation without messages simply
// lacks the three last_message keys.
nlohmann::ordered_json dmConversationJSON(SampleData& data, const DMSampleState& state,
                                          const DMSampleConversation& conversation) {
    nlohmann::ordered_json out;
    out["id"] = conversation.id;
    if (const SampleMember* peer = data.member(conversation.peerID))
        out["peer"] = dmPeerJSON(*peer);
    out["initiated_as"] = utf8(conversation.initiatedAs);
    out["is_friend"] = conversation.isFriend;
    out["unlocked"] = !conversation.blocked;
    if (const DMSampleMessage* last = lastMessageOf(state, conversation.id)) {
        out["last_message_at"] = utf8(last->createdAt);
        out["last_message_preview"] = utf8(dmPreview(*last));
        out["last_message_sender_id"] = last->senderID;
    }
    // A block overrides the stored permissions: canSendText may still be true in the record while
    // the client is told false.
    out["can_send_text"] = conversation.canSendText && !conversation.blocked;
    out["can_send_photo"] = conversation.canSendPhoto && !conversation.blocked;
    out["can_send_voice"] = conversation.canSendVoice && !conversation.blocked;
    // True only for a private conversation whose text sending is off. An ordinary friendship never
    // reports it, even with text turned off.
    out["private_intro_pending"] = conversation.initiatedAs == u"private" && !conversation.canSendText;
    out["push_muted"] = conversation.pushMuted;
    if (conversation.statusMessage)
        out["status_message"] = utf8(*conversation.statusMessage);
    out["can_block"] = !conversation.blocked;
    out["blocked_by_peer"] = false;
    out["peer_deleted_me"] = false;
    out["unread_count"] = conversation.unread;
    return out;
}

// Photo and voice details are added only when the message has them and isn't recalled. msg_type
// isn't changed by a recall, so a recalled voice is still labelled "voice" but has no voice_url.
nlohmann::ordered_json dmMessageJSON(SampleData& data, const DMSampleMessage& message, qint64 viewerID) {
    nlohmann::ordered_json out;
    out["id"] = message.id;
    out["conversation_id"] = message.conversationID;
    out["sender_id"] = message.senderID;
    out["is_mine"] = message.senderID == viewerID;
    out["msg_type"] = utf8(message.msgType);
    out["body"] = message.recalled ? std::string() : utf8(message.body);
    if (message.photoID && !message.recalled) {
        // An id that no longer resolves to a photo drops only the attachment; the message itself
        // is still sent.
        if (SamplePhoto* photo = data.photo(*message.photoID)) {
            nlohmann::ordered_json attachment;
            attachment["id"] = photo->id;
            attachment["title"] = utf8(photo->title);
            attachment["thumbnail_url"] = utf8(photo->thumbnailPath());
            attachment["medium_url"] = utf8(photo->mediumPath());
            out["photo"] = std::move(attachment);
        }
    }
    if (message.voiceID && !message.recalled) {
        // The address points at the voice route registered below, which takes the same id. Its
        // path and parameter name must change together with that route.
        out["voice_url"] = utf8(QStringLiteral("api/mobile/dm_voice.php?id=%1").arg(*message.voiceID));
        out["voice_duration"] = message.voiceDuration;
    }
    out["is_recalled"] = message.recalled;
    out["created_at"] = utf8(message.createdAt);
    out["source_app"] = utf8(message.sourceApp);
    return out;
}

// Both id and owner must match, so an id belonging to another member gives null just like an
// unknown one. The pointer is valid until a conversation is appended.
DMSampleConversation* dmConversationFor(DMSampleState& state, qint64 id, qint64 ownerID) {
    for (DMSampleConversation& conversation : state.conversations) {
        if (conversation.id == id && conversation.ownerID == ownerID)
            return &conversation;
    }
    return nullptr;
}

// Conversations and messages use the running counters, so the order here fixes the ids:
// conversations 1, 2 and 3 hold messages 1 to 46, 47 and 48.
void seedDirectMessages(DMSampleState& state, SampleData& data) {
    const QDateTime start =
        QDateTime(QDate(2026, 12, 1), QTime(9, 0), QTimeZone(QByteArrayLiteral("Asia/Shanghai")));
    QList<qint64> ownPhotos;
    for (const SamplePhoto& photo : data.photos()) {
        if (photo.ownerID == kDMSampleUser && photo.status == u"approved")
            ownPhotos.append(photo.id);
    }
    // Returns a pointer to the stored message so that the caller can turn it into a photo or
    // voice. It must be used before the next call, because another append may move the list.
    const auto add = [&state, &start](qint64 conversationID, qint64 sender, QString body, int minute) {
        DMSampleMessage message;
        message.id = state.nextMessageID++;
        message.conversationID = conversationID;
        message.senderID = sender;
        message.body = std::move(body);
        // The last argument is a step of 37 minutes, not a minute: step 1 is 09:37 on 1 December,
        // step 20 is 21:20 and step 45 is 12:45 on the following day.
        message.createdAt =
            start.addSecs(qint64(minute) * 60 * 37).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        state.messages.append(message);
        return &state.messages.last();
    };
    // Bytes and type go in under the same id before the counter moves on at seededVoice; advancing
    // it earlier would store them under different ids.
    state.voices.insert(state.nextVoiceID, sampleToneWav(1.2));
    state.voiceTypes.insert(state.nextVoiceID, "audio/wav");
    const qint64 seededVoice = state.nextVoiceID++;

    // A friendship with more than one page of messages.
    DMSampleConversation friends;
    friends.id = state.nextConversationID++;
    friends.ownerID = kDMSampleUser;
    friends.peerID = 2;
    friends.unread = 3;
    state.conversations.append(friends);
    const QStringList lines = {
        QStringLiteral("今天宝安的风向怎么样？"),
        QStringLiteral("北风，34 号跑道落地，下午光线正好。"),
        QStringLiteral("我在跑道尽头的观景台。"),
        QStringLiteral("那边人多吗？"),
        QStringLiteral("还好，周末会多一点。"),
        QStringLiteral("今天有 A350 的彩绘机。"),
        QStringLiteral("几点到？"),
        QStringLiteral("预计 15:40 落地。"),
        QStringLiteral("好，我带 100-400 过去。"),
        QStringLiteral("记得带遮光罩，逆光很强。"),
    };
    // The ten lines repeat over 44 steps, and every third message, starting with the first, comes
    // from sample_user. With the two added below there are 46 messages, more than the default page
    // of 40.
    for (int i = 0; i < 44; ++i) {
        const qint64 sender = i % 3 == 0 ? kDMSampleUser : 2;
        DMSampleMessage* message = add(friends.id, sender, lines.at(i % lines.size()), i);
        // Step 30 is divisible by 3, so sample_user is the sender of their own photo. Without an
        // approved photo the message stays ordinary text.
        if (i == 30 && !ownPhotos.isEmpty()) {
            message->msgType = QStringLiteral("photo");
            message->body.clear();
            message->photoID = ownPhotos.first();
        } else if (i == 36 || i == 41) {
            message->msgType = QStringLiteral("voice");
            message->body.clear();
            message->voiceID = seededVoice;
            message->voiceDuration = 1.2;
        } else if (i == 39) {
            message->recalled = true;
            message->senderID = kDMSampleUser;
        }
    }
    // Markup in a message body goes out as it is, which lets a client show that it displays such
    // text literally.
    add(friends.id, 2, QStringLiteral("<b>这不是粗体</b>，只是文字。"), 44);
    add(friends.id, 2, QStringLiteral("落地了，快看 34 号跑道！"), 45);

    // A private conversation: no more text until the peer answers.
    DMSampleConversation secret;
    secret.id = state.nextConversationID++;
    secret.ownerID = kDMSampleUser;
    secret.peerID = 3;
    // Together with canSendText being false, this value makes dmConversationJSON report
    // private_intro_pending.
    secret.initiatedAs = QStringLiteral("private");
    secret.isFriend = false;
    secret.canSendText = false;
    secret.statusMessage = QStringLiteral("对方回复前，你只能发送一条消息");
    secret.unread = 1;
    state.conversations.append(secret);
    add(secret.id, kDMSampleUser, QStringLiteral("你好，想请教一下申诉复核的流程。"), 46);

    // A quiet friendship without unread messages.
    DMSampleConversation quiet;
    quiet.id = state.nextConversationID++;
    quiet.ownerID = kDMSampleUser;
    quiet.peerID = 4;
    state.conversations.append(quiet);
    add(quiet.id, 4, QStringLiteral("Café 见面聊聊下个月的活动？"), 20);
}

// The text fields and the one file of a multipart body.
struct DMMultipart {
    QHash<QByteArray, QByteArray> fields;
    QByteArray fileName;
    QByteArray fileBytes;
};

// Walks the body from delimiter to delimiter. A missing boundary, a part without a blank line
// after its headers or one without a following delimiter gives nullopt; a body in which the
// delimiter never occurs gives an empty result, so the caller must also check for file bytes.
std::optional<DMMultipart> parseDMMultipart(const test::RecordedRequest& request) {
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // Everything after "boundary=" is taken as the boundary, so it has to be unquoted and the last
    // parameter of the header.
    const QByteArray delimiter = "--" + type.mid(at + 9);
    DMMultipart out;
    const QByteArray& body = request.body;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        // Skips the delimiter and the line break after it. On the closing delimiter those two
        // bytes are "--" instead, which the test below uses to stop.
        const qsizetype headerStart = position + delimiter.size() + 2;
        if (body.mid(position + delimiter.size(), 2) == "--")
            break;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", headerStart);
        if (headerEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, not to the value, so it is
        // part of the search. An empty field is found at once, and its value has length 0.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            return std::nullopt;
        const QByteArray headers = body.mid(headerStart, headerEnd - headerStart);
        const QByteArray value = body.mid(headerEnd + 4, next - headerEnd - 4);
        const qsizetype nameAt = headers.indexOf("name=\"");
        if (nameAt >= 0) {
            const qsizetype nameEnd = headers.indexOf('"', nameAt + 6);
            const QByteArray name = headers.mid(nameAt + 6, nameEnd - nameAt - 6);
            const qsizetype fileAt = headers.indexOf("filename=\"");
            // A part with a filename is taken as the file, whatever its field name. There is room
            // for one, so a later file replaces an earlier one.
            if (fileAt >= 0) {
                out.fileName = headers.mid(fileAt + 10, headers.indexOf('"', fileAt + 10) - fileAt - 10);
                out.fileBytes = value;
            } else {
                out.fields.insert(name, value);
            }
        }
        // Steps over the line break only, so that position again stands on the delimiter, as the
        // loop expects.
        position = next + 2;
    }
    return out;
}

} // namespace

void SampleServer::addDirectMessageRoutes() {
    // The handlers capture this pointer by value and so share one state, which lives as long as
    // one of them does. Calling this method again creates a new state with fresh seed data.
    auto state = std::make_shared<DMSampleState>();
    seedDirectMessages(*state, data_);
    const QString path = QStringLiteral("api/mobile/dm.php");

    // Seeded and uploaded recordings come from the same hash, so a voice is available here as soon
    // as it has been sent. An id that is missing, malformed or unknown gets status 404.
    addRoute("GET", QStringLiteral("api/mobile/dm_voice.php"), [state](RouteContext& context) {
        const std::optional<qint64> id = integerText(context.queryValue(QStringLiteral("id")));
        if (!id || !state->voices.contains(*id))
            return failed(QStringLiteral("语音不存在"), 404);
        return ScriptedReply::bytes(state->voices.value(*id), state->voiceTypes.value(*id, "audio/mp4"));
    });

    addRoute("GET", path, [state](RouteContext& context) {
        const SampleMember* member = context.member();
        if (!member)
            return unauthorized();
        const qint64 me = member->id;
        const QString action = context.queryValue(QStringLiteral("action"));
        SampleData& data = context.data();
        if (action == u"conversations") {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const DMSampleConversation& conversation : state->conversations) {
                // The list holds the member's own views in order of creation; it isn't sorted by
                // latest message.
                if (conversation.ownerID == me)
                    list.push_back(dmConversationJSON(data, *state, conversation));
            }
            return jsonReply({{"success", true}, {"conversations", std::move(list)}});
        }
        if (action == u"open") {
            const std::optional<qint64> peerID = integerText(context.queryValue(QStringLiteral("peer_id")));
            // Refuses a missing or unknown peer and the member themselves, before anything is
            // created.
            if (!peerID || !data.member(*peerID) || *peerID == me)
                return failed(QStringLiteral("无法与该用户私聊"));
            // An existing conversation is returned as it is, and "mode" is ignored then. This
            // keeps one conversation per owner and peer, even after repeated opening.
            for (const DMSampleConversation& conversation : state->conversations) {
                if (conversation.ownerID == me && conversation.peerID == *peerID)
                    return jsonReply({{"success", true},
                                      {"conversation", dmConversationJSON(data, *state, conversation)}});
            }
            DMSampleConversation fresh;
            fresh.id = state->nextConversationID++;
            fresh.ownerID = me;
            fresh.peerID = *peerID;
            // Any mode other than "private", including none, means "friend". isFriend follows from
            // the result, so the two agree at the start.
            fresh.initiatedAs = context.queryValue(QStringLiteral("mode")) == u"private"
                                    ? QStringLiteral("private")
                                    : QStringLiteral("friend");
            fresh.isFriend = fresh.initiatedAs == u"friend";
            // The list takes a copy, but the local one is still identical, so the reply can be
            // built from it. The new conversation has no messages and hence no last_message keys.
            state->conversations.append(fresh);
            return jsonReply({{"success", true}, {"conversation", dmConversationJSON(data, *state, fresh)}});
        }
        if (action == u"messages") {
            const std::optional<qint64> id =
                integerText(context.queryValue(QStringLiteral("conversation_id")));
            DMSampleConversation* conversation = id ? dmConversationFor(*state, *id, me) : nullptr;
            if (!conversation)
                return failed(QStringLiteral("会话不存在"));
            // Defaults to 40 and is held between 1 and 100: limit=500 gives 100, and limit=0 gives
            // 1.
            const qint64 limit = std::clamp<qint64>(
                integerText(context.queryValue(QStringLiteral("limit"))).value_or(40), 1, 100);
            const std::optional<qint64> before = integerText(context.queryValue(QStringLiteral("before_id")));
            // Collects pointers into state->messages, which is fine because nothing is appended
            // before they are used.
            QList<const DMSampleMessage*> matching;
            for (const DMSampleMessage& message : state->messages) {
                if (message.conversationID == conversation->id && (!before || message.id < *before))
                    matching.append(&message);
            }
            // Takes the newest page of the matches. For the seeded 46 messages, from is 6 and ids
            // 7 to 46 go out; before_id=7 then leaves 6 matches, from is 0 and hasMore is false.
            const qsizetype from = std::max<qsizetype>(0, matching.size() - limit);
            nlohmann::ordered_json messages = nlohmann::ordered_json::array();
            for (qsizetype i = from; i < matching.size(); ++i)
                messages.push_back(dmMessageJSON(data, *matching.at(i), me));
            // Must come before the conversation is turned into JSON, otherwise the reply would
            // still show the old unread count. Loading an older page clears it as well.
            conversation->unread = 0;
            nlohmann::ordered_json reply;
            reply["success"] = true;
            reply["conversation"] = dmConversationJSON(data, *state, *conversation);
            reply["messages"] = std::move(messages);
            reply["hasMore"] = from > 0;
            return jsonReply(reply);
        }
        if (action == u"gallery_photos") {
            const qint64 limit = std::clamp<qint64>(
                integerText(context.queryValue(QStringLiteral("limit"))).value_or(50), 1, 100);
            // A negative offset counts as 0. One past the end gives an empty page, since the loop
            // tests the size first.
            const qint64 offset =
                std::max<qint64>(0, integerText(context.queryValue(QStringLiteral("offset"))).value_or(0));
            const QString search = context.queryValue(QStringLiteral("search")).trimmed();
            QList<const SamplePhoto*> own;
            for (const SamplePhoto& photo : data.photos()) {
                // Only the member's own approved photos qualify. An empty search accepts them all;
                // otherwise the text may occur in the title or the registration, in upper or lower
                // case.
                if (photo.ownerID == me && photo.status == u"approved" &&
                    (search.isEmpty() || photo.title.contains(search, Qt::CaseInsensitive) ||
                     photo.registration.contains(search, Qt::CaseInsensitive)))
                    own.append(&photo);
            }
            nlohmann::ordered_json photos = nlohmann::ordered_json::array();
            for (qsizetype i = offset; i < own.size() && i < offset + limit; ++i) {
                const SamplePhoto& photo = *own.at(i);
                photos.push_back({{"id", photo.id},
                                  {"title", utf8(photo.title)},
                                  {"username", utf8(member->username)},
                                  {"thumbnail_url", utf8(photo.thumbnailPath())},
                                  {"medium_url", utf8(photo.mediumPath())},
                                  {"created_at", utf8(photo.createdAt)}});
            }
            // total counts all matches, not this page: with 7 matches and offset=5 two photos are
            // returned and total is 7.
            return jsonReply({{"success", true}, {"photos", std::move(photos)}, {"total", own.size()}});
        }
        return failed(QStringLiteral("未知操作"));
    });

    addRoute("POST", path, [state](RouteContext& context) {
        const SampleMember* member = context.member();
        if (!member)
            return unauthorized();
        const qint64 me = member->id;
        SampleData& data = context.data();
        // Stores a plain text message from the current member and returns it for the caller to
        // complete. The reference holds only until the next call, because the append may move the
        // list.
        const auto newMessage = [&](DMSampleConversation& conversation) -> DMSampleMessage& {
            DMSampleMessage message;
            message.id = state->nextMessageID++;
            message.conversationID = conversation.id;
            message.senderID = me;
            message.createdAt = dmNow();
            state->messages.append(message);
            return state->messages.last();
        };
        // Call this after the message is complete: the conversation summary reads the stored
        // message again for its preview, so a type or attachment set later would be missing.
        const auto sentReply = [&](const DMSampleMessage& message, const DMSampleConversation& conversation) {
            return jsonReply({{"success", true},
                              {"conversation", dmConversationJSON(data, *state, conversation)},
                              {"message", dmMessageJSON(data, message, me)}});
        };

        // The action stands in the query because this body is multipart. The branch has to come
        // before the JSON parsing below, which would reject the upload.
        if (context.queryValue(QStringLiteral("action")) == u"send_voice") {
            const std::optional<DMMultipart> form = parseDMMultipart(context.request());
            if (!form || form->fileBytes.isEmpty())
                return failed(QStringLiteral("语音上传失败"));
            const std::optional<qint64> id =
                integerText(QString::fromUtf8(form->fields.value("conversation_id")));
            DMSampleConversation* conversation = id ? dmConversationFor(*state, *id, me) : nullptr;
            // Checked before the bytes are stored, so a refused upload uses no voice id and leaves
            // nothing behind.
            if (!conversation || !conversation->canSendVoice || conversation->blocked)
                return failed(QStringLiteral("当前无法发送语音"));
            const qint64 voiceID = state->nextVoiceID++;
            state->voices.insert(voiceID, form->fileBytes);
            state->voiceTypes.insert(voiceID, "audio/mp4");
            DMSampleMessage& message = newMessage(*conversation);
            message.msgType = QStringLiteral("voice");
            message.voiceID = voiceID;
            // The client's figure is taken as given and not measured from the audio; a missing or
            // unreadable value becomes 0.
            message.voiceDuration = form->fields.value("duration").toDouble();
            return sentReply(message, *conversation);
        }

        const std::optional<nlohmann::json> body = context.jsonObject();
        if (!body)
            return failed(QStringLiteral("请求格式错误"));
        const QString action = stringMember(*body, "action").value_or(QString());
        // Gives null for a missing id, an id sent as text such as "1", and a conversation the
        // member doesn't own. Every branch below that uses it must test for null first.
        const auto conversationOf = [&]() -> DMSampleConversation* {
            const auto it = body->find("conversation_id");
            if (it == body->end() || !it->is_number_integer())
                return nullptr;
            return dmConversationFor(*state, it->get<qint64>(), me);
        };
        if (action == u"send_text") {
            DMSampleConversation* conversation = conversationOf();
            const QString text = stringMember(*body, "body").value_or(QString());
            if (!conversation)
                return failed(QStringLiteral("会话不存在"));
            // The permission is tested before the text, so a closed conversation gives this reply
            // even for a blank message.
            if (!conversation->canSendText || conversation->blocked)
                return failed(QStringLiteral("对方回复前不能继续发送文字"));
            if (text.trimmed().isEmpty())
                return failed(QStringLiteral("消息不能为空"));
            DMSampleMessage& message = newMessage(*conversation);
            // Trimming served only the blank test; the text is stored with its outer spaces.
            message.body = text;
            return sentReply(message, *conversation);
        }
        if (action == u"send_photos") {
            DMSampleConversation* conversation = conversationOf();
            const auto ids = body->find("photo_ids");
            if (!conversation || ids == body->end() || !ids->is_array() || ids->empty())
                return failed(QStringLiteral("请选择照片"));
            if (!conversation->canSendPhoto || conversation->blocked)
                return failed(QStringLiteral("当前无法发送照片"));
            nlohmann::ordered_json sent = nlohmann::ordered_json::array();
            // Creates one message per photo. Entries that aren't integers, are unknown or belong
            // to someone else are skipped without failing the rest, so the reply may hold fewer
            // messages than ids, or none.
            for (const auto& value : *ids) {
                if (!value.is_number_integer())
                    continue;
                const SamplePhoto* photo = data.photo(value.get<qint64>());
                if (!photo || photo->ownerID != me)
                    continue;
                DMSampleMessage& message = newMessage(*conversation);
                message.msgType = QStringLiteral("photo");
                message.photoID = photo->id;
                // Converted right away, because the next newMessage may move the list and make
                // this reference invalid.
                sent.push_back(dmMessageJSON(data, message, me));
            }
            // The conversation is summarised after the loop, so its preview reflects the last
            // photo sent.
            return jsonReply({{"success", true},
                              {"messages", std::move(sent)},
                              {"conversation", dmConversationJSON(data, *state, *conversation)}});
        }
        if (action == u"recall") {
            const auto it = body->find("message_id");
            for (DMSampleMessage& message : state->messages) {
                // The message must be the member's own and lie in a conversation they own. Failing
                // either gives the same reply as an unknown id; recalling a message twice succeeds
                // both times.
                if (it != body->end() && it->is_number_integer() && message.id == it->get<qint64>() &&
                    message.senderID == me && dmConversationFor(*state, message.conversationID, me)) {
                    message.recalled = true;
                    return jsonReply({{"success", true}, {"message", dmMessageJSON(data, message, me)}});
                }
            }
            return failed(QStringLiteral("只能撤回自己的消息"));
        }
        if (action == u"update_chat_settings") {
            DMSampleConversation* conversation = conversationOf();
            // A missing push_muted must not be read as false, so it stays optional and its absence
            // is an error.
            const std::optional<bool> muted = boolMember(*body, "push_muted");
            if (!conversation || !muted)
                return failed(QStringLiteral("保存失败"));
            conversation->pushMuted = *muted;
            return jsonReply(
                {{"success", true}, {"conversation", dmConversationJSON(data, *state, *conversation)}});
        }
        if (action == u"delete_friend") {
            DMSampleConversation* conversation = conversationOf();
            // Deleting a second time fails here, because the first call has already cleared
            // isFriend.
            if (!conversation || !conversation->isFriend)
                return failed(QStringLiteral("你们还不是好友"));
            // Only the friendship ends: the conversation, its messages and the canSend flags
            // remain as they were.
            conversation->isFriend = false;
            return jsonReply({{"success", true}, {"deleted", true}, {"peer_id", conversation->peerID}});
        }
        if (action == u"block_user") {
            DMSampleConversation* conversation = conversationOf();
            if (!conversation)
                return failed(QStringLiteral("会话不存在"));
            // This one flag closes text, photo and voice in both the JSON and the send handlers.
            // It replaces any earlier status message and also ends the friendship.
            conversation->blocked = true;
            conversation->isFriend = false;
            conversation->statusMessage = QStringLiteral("你已拉黑对方，无法继续发送消息");
            return jsonReply(
                {{"success", true}, {"conversation", dmConversationJSON(data, *state, *conversation)}});
        }
        if (action == u"report_user") {
            const QString reason = stringMember(*body, "reason").value_or(QString());
            if (reason.trimmed().isEmpty())
                return failed(QStringLiteral("请填写举报原因"));
            // Only the reason is kept, as it was sent; the blank test above works on a trimmed
            // copy.
            state->reports.append(reason);
            return succeeded(QStringLiteral("举报已提交"));
        }
        return failed(QStringLiteral("未知操作"));
    });
}

} // namespace skyvane::sample
