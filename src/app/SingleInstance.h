#pragma once

#include "app/launcher/InstanceSocket.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace skyvane {

// One running client per user. The first start listens on a local socket in a directory only the
// user can reach; a later start hands its links to it (the desktop starts "skyvane LINK" for every
// link the user opens) and ends. The running instance also checks that whoever connects runs as
// the same user, and reads at most a small, bounded message.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,      // this process runs the application and receives later starts' links
        Forwarded,    // a running instance took the links; this process ends
        Unresponsive, // an instance runs but did not answer; this process ends without starting
        Standalone,   // no private socket place could be had; run without forwarding
    };

    static constexpr int kMaxLinks = 16;
    static constexpr qsizetype kMaxLinkBytes = 4096;
    static constexpr qsizetype kMaxMessageBytes = 4 + kMaxLinks * (kMaxLinkBytes + 1);

    // Runs a handed-over intent message (a JSON object, where a link list is plain lines) and
    // gives the reply to send back. The handler checks the message itself.
    using IntentHandler = std::function<QCoro::Task<QByteArray>(QByteArray message)>;
    using IntentForward = instance::IntentForward;

    // The socket at `serverPath` (a file path); empty makes every claim Standalone.
    explicit SingleInstance(QString serverPath = defaultServerPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // "skyvane/instance" in the user's runtime directory, after checking that the directories
    // belong to the user and are closed to everyone else; empty when they are not.
    static QString defaultServerPath();
    // The arguments meant as links (scheme "skyvane" or "skyvane-mac"), bounded in number and
    // length; anything else is left out.
    static QStringList linkArguments(const QStringList& arguments);

    // Hands the links to a running instance, or becomes the running instance.
    Role claim(const QStringList& links, int timeoutMs = 3000);
    bool isListening() const;

    // Hands one intent message to a running instance and waits for its reply, without listening
    // itself when none runs.
    IntentForward forwardIntent(const QByteArray& message, QByteArray* reply, int connectTimeoutMs = 3000,
                                int replyTimeoutMs = instance::kIntentReplyTimeoutMs);
    void setIntentHandler(IntentHandler handler) { intentHandler_ = std::move(handler); }
    const QString& serverPath() const { return serverPath_; }

Q_SIGNALS:
    // A later start's links, already filtered; empty when it was started without one (then the
    // running instance only comes forward). An intent message never comes here.
    void linksReceived(const QStringList& links);

private:
    enum class Delivery { NoInstance, Delivered, NoAnswer };
    Delivery deliver(const QStringList& links, int timeoutMs);
    bool listen();
    void accept();
    void read(QLocalSocket* socket);
    QCoro::Task<void> answerIntent(QPointer<QLocalSocket> socket, QByteArray message);

    QString serverPath_;
    QPointer<QLocalServer> server_;
    IntentHandler intentHandler_;
};

} // namespace skyvane
