/*
 * Supplies input for direct-message tests without a server or a sound device. The JSON builders
 * nest, a page being made of one conversation and its messages, and they paste text in unescaped.
 * The audio fakes record how they were called, the capture in a state object that the test shares
 * with it.
 */
#pragma once

// Helpers of the direct-message tests: a member signed in without the network, JSON of
// conversations and messages, and fakes of the audio layer.

#include "community/VoiceCapture.h"
#include "model/User.h"
#include "net/MacSession.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

namespace skyvane::test {

// Changes the shared session, so the sign-in lasts beyond the calling test. Id 7 gives "member7"
// and the token "local-7".
inline void signInMember(qint64 id, const QString& role = QStringLiteral("user")) {
    User user;
    user.id = id;
    user.username = QStringLiteral("member%1").arg(id);
    user.role = role;
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("local-%1").arg(id);
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

// The peer's id is 100 + id, so conversation 5 has peer 105 and the two can't be mixed up
// unnoticed. A non-empty extra must start with a comma, as it goes in right before the closing
// brace.
inline QByteArray dmConversationJSON(qint64 id, const QByteArray& name = "Lin",
                                     const QByteArray& extra = {}) {
    return R"({"id":)" + QByteArray::number(id) + R"(,"peer":{"id":)" + QByteArray::number(100 + id) +
           R"(,"username":")" + name + R"("},"initiated_as":"friend")" + extra + "}";
}

// Conversation 5 is fixed here and matches the one dmPageJSON builds.
inline QByteArray dmMessageJSON(qint64 id, bool mine = false, bool recalled = false,
                                const QByteArray& body = "b") {
    return R"({"id":)" + QByteArray::number(id) + R"(,"conversation_id":5,"sender_id":1,"is_mine":)" +
           (mine ? "true" : "false") + R"(,"msg_type":"text","body":")" + body + R"(","is_recalled":)" +
           (recalled ? "true" : "false") + R"(,"created_at":"t"})";
}

inline QByteArray dmPageJSON(const QList<qint64>& ids, bool hasMore,
                             const QByteArray& conversationExtra = {}) {
    QByteArray messages;
    // Messages keep the order of ids; an empty list gives an empty array.
    for (qint64 id : ids)
        messages += (messages.isEmpty() ? "" : ",") + dmMessageJSON(id);
    return R"({"success":true,"conversation":)" + dmConversationJSON(5, "Lin", conversationExtra) +
           R"(,"messages":[)" + messages + R"(],"hasMore":)" + (hasMore ? "true" : "false") + "}";
}

// A capture that writes a few bytes on start and on stop, and can be told to fail.
struct FakeCaptureState {
    bool hasInput = true;
    bool startFails = false;
    int starts = 0;
    int stops = 0;
    int abandons = 0;
    QString lastPath;
};

class FakeVoiceCapture final : public VoiceCapture {
public:
    explicit FakeVoiceCapture(std::shared_ptr<FakeCaptureState> state) : state_(std::move(state)) {}
    bool hasInput() const override { return state_->hasInput; }
    // An attempt is counted and its path kept even if it fails.
    bool start(const QString& path, qint64) override {
        ++state_->starts;
        state_->lastPath = path;
        if (state_->startFails)
            return false;
        // Append mode keeps what the file already holds: one start and one stop add "AAC0END".
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        file.write("AAC0");
        return true;
    }
    QCoro::Task<void> stop() override {
        ++state_->stops;
        QFile file(state_->lastPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write("END");
        co_return;
    }
    void abandon() override { ++state_->abandons; }

private:
    std::shared_ptr<FakeCaptureState> state_;
};

class FakeVoicePlayer final : public VoicePlayer {
public:
    using VoicePlayer::VoicePlayer;
    bool output = true;
    // Recordings in the order they were played.
    QList<QByteArray> played;
    int stops = 0;
    bool hasOutput() const override { return output; }
    void play(QByteArray recording) override { played.append(recording); }
    void stop() override { ++stops; }
};

} // namespace skyvane::test
