#pragma once

// The single-instance socket's parts that the launcher shares with the running client: where the
// socket lives, the same-user check, the framing of messages, and handing an intent over. Qt Core
// and Network only.

#include <QByteArray>
#include <QString>

class QLocalSocket;

namespace skyvane::instance {

// Every message is a 4-byte big-endian length and that many bytes.
inline constexpr int kHeaderBytes = 4;
// What the running instance sends back for an intent, and how long the sender waits for it.
inline constexpr qsizetype kMaxIntentReplyBytes = 64 * 1024;
inline constexpr int kIntentReplyTimeoutMs = 30'000;

// "skyvane/instance" in the user's runtime directory (a relative one taken from the working
// directory), after checking that the directories belong to the user and are closed to everyone
// else; always an absolute path, or empty when they are not.
QString defaultServerPath();
// The other end of a connected local socket runs as the same user.
bool peerIsSameUser(qintptr descriptor);
QByteArray instanceFrame(const QByteArray& payload);
// Connects to the instance listening at `path`, if it runs as the same user, and sends it one
// framed message; false when none answers the connection.
bool sendToRunningInstance(QLocalSocket& socket, const QString& path, const QByteArray& payload,
                           int timeoutMs);

enum class IntentForward { NoInstance, Answered, NoAnswer };
// Hands one intent message to the instance at `serverPath` and waits for its framed reply.
IntentForward forwardIntent(const QString& serverPath, const QByteArray& message, QByteArray* reply,
                            int connectTimeoutMs, int replyTimeoutMs);

} // namespace skyvane::instance
