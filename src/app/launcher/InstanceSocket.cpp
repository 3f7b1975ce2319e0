#include "app/launcher/InstanceSocket.h"

#include "net/OwnerOnlyFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace skyvane::instance {

QByteArray instanceFrame(const QByteArray& payload) {
    QByteArray frame(kHeaderBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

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

bool sendToRunningInstance(QLocalSocket& socket, const QString& path, const QByteArray& payload,
                           int timeoutMs) {
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(instanceFrame(payload));
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    return true;
}

QString defaultServerPath() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // A relative XDG_RUNTIME_DIR names a folder under the working directory, as the shell that set
    // it means. Left relative, the folder checked here would not be where the socket goes: the
    // socket layer puts a relative name under the temporary folder, so a command run with
    // "XDG_RUNTIME_DIR=build/…" would miss the client that was started with the absolute path.
    runtime = QDir(runtime).absolutePath();
    if (!isOwnerOnlyFolder(runtime))
        return {};
    const QString directory = runtime + QStringLiteral("/skyvane");
    if (::mkdir(QFile::encodeName(directory).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!isOwnerOnlyFolder(directory))
        return {};
    return directory + QStringLiteral("/instance");
}

IntentForward forwardIntent(const QString& serverPath, const QByteArray& message, QByteArray* reply,
                            int connectTimeoutMs, int replyTimeoutMs) {
    if (serverPath.isEmpty())
        return IntentForward::NoInstance;
    QLocalSocket socket;
    if (!sendToRunningInstance(socket, serverPath, message, connectTimeoutMs))
        return IntentForward::NoInstance;
    QByteArray received;
    QElapsedTimer elapsed;
    elapsed.start();
    while (true) {
        received += socket.readAll();
        if (received.size() >= kHeaderBytes) {
            const quint32 length = qFromBigEndian<quint32>(received.constData());
            if (length > quint32(kMaxIntentReplyBytes))
                return IntentForward::NoAnswer;
            if (received.size() >= kHeaderBytes + qint64(length)) {
                *reply = received.mid(kHeaderBytes, length);
                return IntentForward::Answered;
            }
        }
        const qint64 left = replyTimeoutMs - elapsed.elapsed();
        if (socket.bytesAvailable() > 0)
            continue;
        // A closed connection or a silent instance ends the wait.
        if (left <= 0 || socket.state() != QLocalSocket::ConnectedState ||
            !socket.waitForReadyRead(int(left))) {
            if (socket.bytesAvailable() == 0)
                return IntentForward::NoAnswer;
        }
    }
}

} // namespace skyvane::instance
