/*
 * Decides whether a process becomes the listening instance or passes its links to one that already
 * listens. claim first tries deliver and calls listen only when nobody could be reached, so a live
 * instance keeps its socket. On the listening side, accept sets up each connection and read
 * collects one length-prefixed message from it. A link list is acknowledged and emitted as
 * linksReceived, while an intent goes to answerIntent, which writes a framed reply. Links pass
 * through linkArguments on both the sending and the receiving side.
 */
#include "app/SingleInstance.h"

#include "app/MacDeepLink.h"
#include "app/launcher/InstanceSocket.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace skyvane {

namespace {

using instance::instanceFrame;
using instance::kHeaderBytes;
using instance::peerIsSameUser;
using instance::sendToRunningInstance;
constexpr int kReadTimeoutMs = 5000;
constexpr const char* kAcknowledgement = "1";
constexpr const char* kDoneProperty = "sv.instance.done";
constexpr char kIntentMessageStart = '{';

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        // Tab (0x09) and newline (0x0A) are refused, while a space (0x20) passes. The newline
        // matters most: deliver joins links with it, so a link containing one would arrive as two.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

SingleInstance::SingleInstance(QString serverPath, QObject* parent)
    : QObject(parent), serverPath_(std::move(serverPath)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

QString SingleInstance::defaultServerPath() {
    return instance::defaultServerPath();
}

QStringList SingleInstance::linkArguments(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments) {
        // Rejected arguments do not use up the limit. Sixteen links of 4096 bytes with 15 newlines
        // make 65551 bytes, which fits the 65552 that kMaxMessageBytes allows for them.
        if (links.size() == kMaxLinks)
            break;
        if (!looksLikeDeepLink(argument) || hasControlCharacter(argument) ||
            argument.toUtf8().size() > kMaxLinkBytes)
            continue;
        links.append(argument);
    }
    return links;
}

SingleInstance::Role SingleInstance::claim(const QStringList& links, int timeoutMs) {
    if (serverPath_.isEmpty())
        return Role::Standalone;
    // Two starts at the same moment: the second waits until the first listens.
    QLockFile lock(serverPath_ + QStringLiteral(".lock"));
    (void)lock.tryLock(timeoutMs);
    // The lock is held until this method returns, so it spans both the attempt to deliver and the
    // call to listen.
    switch (deliver(linkArguments(links), timeoutMs)) {
    case Delivery::Delivered:
        return Role::Forwarded;
    case Delivery::NoAnswer:
        return Role::Unresponsive;
    case Delivery::NoInstance:
        break;
    }
    return listen() ? Role::Primary : Role::Standalone;
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening();
}

SingleInstance::Delivery SingleInstance::deliver(const QStringList& links, int timeoutMs) {
    QLocalSocket socket;
    if (!sendToRunningInstance(socket, serverPath_, links.join(u'\n').toUtf8(), timeoutMs))
        return Delivery::NoInstance;
    // The answer may already be buffered, and waiting for new data would then run into the
    // time-out.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
        return Delivery::NoAnswer;
    return socket.read(1) == kAcknowledgement ? Delivery::Delivered : Delivery::NoAnswer;
}

bool SingleInstance::listen() {
    auto* server = new QLocalServer(this);
    // The option applies to the socket file that listen creates, so it has to be set first.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverPath_)) {
        // A socket left behind by an instance that ended abruptly: nobody answered on it above.
        QLocalServer::removeServer(serverPath_);
        if (!server->listen(serverPath_)) {
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    server_ = server;
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The largest accepted message, header included, just fits; with a smaller buffer read
        // would never see it complete.
        socket->setReadBufferSize(kMaxMessageBytes);
        // A peer that does not finish its message in time is dropped.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("readDeadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Data that came before the connection to readyRead raises no further signal, so it is
        // looked at once here.
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    if (socket->property(kDoneProperty).toBool() || socket->bytesAvailable() < kHeaderBytes)
        return;
    // Peeking leaves the header in place, so a call that finds the message incomplete can start
    // over on the next readyRead.
    const QByteArray header = socket->peek(kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > quint32(kMaxMessageBytes - kHeaderBytes)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->read(kHeaderBytes);
    const QByteArray payload = socket->read(length);
    // One message per connection: bytes that follow are ignored by the check at the top.
    socket->setProperty(kDoneProperty, true);
    if (payload.startsWith(kIntentMessageStart)) {
        // The answer may take the intent's own time-outs; the message itself is complete.
        if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("readDeadline")))
            deadline->stop();
        // A QCoro task starts at once and keeps running after its Task object is gone, so
        // returning here does not cancel the answer.
        auto answering = answerIntent(socket, payload);
        Q_UNUSED(answering);
        return;
    }
    // Acknowledged before the signal, so the waiting sender does not depend on how long the slots
    // take.
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    // The sender is the same user, but what it sent is still only text: filtered like arguments.
    Q_EMIT linksReceived(linkArguments(QString::fromUtf8(payload).split(u'\n', Qt::SkipEmptyParts)));
}

QCoro::Task<void> SingleInstance::answerIntent(QPointer<QLocalSocket> socket, QByteArray message) {
    QByteArray reply;
    // Without a handler the reply stays empty, and an empty frame is still sent.
    if (intentHandler_) {
        auto handling = intentHandler_(std::move(message));
        reply = co_await std::move(handling);
    }
    // The sender may have disconnected during the wait, which deletes the socket and clears the
    // QPointer.
    if (!socket)
        co_return;
    socket->write(instanceFrame(reply.left(instance::kMaxIntentReplyBytes)));
    socket->flush();
    socket->disconnectFromServer();
}

SingleInstance::IntentForward SingleInstance::forwardIntent(const QByteArray& message, QByteArray* reply,
                                                            int connectTimeoutMs, int replyTimeoutMs) {
    return instance::forwardIntent(serverPath_, message, reply, connectTimeoutMs, replyTimeoutMs);
}

} // namespace skyvane
