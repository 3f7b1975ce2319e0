#include "app/SingleInstance.h"

#include "app/MacDeepLink.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace skyvane {

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kReadTimeoutMs = 5000;
constexpr const char* kAcknowledgement = "1";
constexpr const char* kDoneProperty = "sv.instance.done";

// A directory that is ours alone: a real directory (not a link), owned by us, closed to group
// and others.
bool isPrivateDirectory(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The other end of a connected local socket runs as the same user.
bool peerIsSameUser(qintptr descriptor) {
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    Q_UNUSED(descriptor);
    return true; // the private directory is then the only guard
#endif
}

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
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
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !isPrivateDirectory(runtime))
        return {};
    const QString directory = runtime + QStringLiteral("/skyvane");
    if (::mkdir(QFile::encodeName(directory).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isPrivateDirectory(directory))
        return {};
    return directory + QStringLiteral("/instance");
}

QStringList SingleInstance::linkArguments(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments) {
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
    socket.connectToServer(serverPath_);
    if (!socket.waitForConnected(timeoutMs))
        return Delivery::NoInstance;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return Delivery::NoInstance;
    }
    const QByteArray payload = links.join(u'\n').toUtf8();
    QByteArray frame(kHeaderBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    socket.write(frame);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
        return Delivery::NoAnswer;
    return socket.read(1) == kAcknowledgement ? Delivery::Delivered : Delivery::NoAnswer;
}

bool SingleInstance::listen() {
    auto* server = new QLocalServer(this);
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
        socket->setReadBufferSize(kMaxMessageBytes);
        // A peer that does not finish its message in time is dropped.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    if (socket->property(kDoneProperty).toBool() || socket->bytesAvailable() < kHeaderBytes)
        return;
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
    socket->setProperty(kDoneProperty, true);
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    // The sender is the same user, but what it sent is still only text: filtered like arguments.
    Q_EMIT linksReceived(linkArguments(QString::fromUtf8(payload).split(u'\n', Qt::SkipEmptyParts)));
}

} // namespace skyvane
