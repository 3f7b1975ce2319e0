/*
 * Checks how a starting process claims a local socket path: it becomes the primary that listens,
 * forwards its links to one already listening, or stands alone when it has no path. The first
 * instance lives on the test's thread, and a second claim is answered only while that thread's
 * event loop runs, so second claims go through a worker thread. Each test that opens a socket uses
 * its own file name in one temporary directory, so a listener or leftover of one test can't answer
 * another. What the primary receives is read from its linksReceived signal.
 */
#include "support/TestMain.h"

#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtEndian>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace skyvane;

namespace {

// The later start runs its blocking hand-over on another thread while the running instance's
// event loop answers it, as two processes would.
SingleInstance::Role claimFromSecondStart(const QString& path, const QStringList& links) {
    // The arguments are captured by value, so the worker has its own copies. The second instance
    // is built inside the lambda, which makes it belong to the thread that uses it.
    QFuture<SingleInstance::Role> future = QtConcurrent::run([path, links] {
        SingleInstance second(path);
        return second.claim(links);
    });
    (void)QTest::qWaitFor([&] { return future.isFinished(); }, skyvane::test::kHangMs);
    // result() blocks if the worker is still running, and no events are processed during that
    // block. The wait above is what lets the primary answer.
    return future.result();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir directory;

    QString socketPath(const char* name) const { return directory.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(directory.isValid());
        QFile::setPermissions(directory.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Eight arguments go in and three come out, in their original order. The scheme is matched
    // without regard to case, and the kept link is not rewritten to lower case. An argument with a
    // line break inside is dropped whole rather than split into two links.
    void linkArgumentsKeepOnlyLinks() {
        // The prefix alone is 16 bytes, so this link is 16 bytes over kMaxLinkBytes.
        const QString tooLong =
            QStringLiteral("skyvane://photo/") + QString(SingleInstance::kMaxLinkBytes, u'1');
        const QStringList links = SingleInstance::linkArguments(
            {QStringLiteral("--verbose"), QStringLiteral("skyvane://photo/12"),
             QStringLiteral("/tmp/file.jpg"), QStringLiteral("https://www.skyvane.example/photo/1"),
             QStringLiteral("SKYVANE-MAC://user/5"), QStringLiteral("skyvane://photo/1\nskyvane://photo/2"),
             tooLong, QStringLiteral("skyvane://nowhere")});
        // Links that do not parse still go through: the running instance reports them as invalid.
        QCOMPARE(links,
                 (QStringList{QStringLiteral("skyvane://photo/12"), QStringLiteral("SKYVANE-MAC://user/5"),
                              QStringLiteral("skyvane://nowhere")}));

        // Forty valid links show the cap only while kMaxLinks is 40 or less; raising the limit
        // past that needs a longer list here.
        QStringList many;
        for (int i = 1; i <= 40; ++i)
            many.append(QStringLiteral("skyvane://photo/%1").arg(i));
        QCOMPARE(SingleInstance::linkArguments(many).size(), SingleInstance::kMaxLinks);
    }

    void secondStartHandsItsLinksOver() {
        const QString path = socketPath("forward");
        SingleInstance first(path);
        QCOMPARE(first.claim({}), SingleInstance::Role::Primary);
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &SingleInstance::linksReceived);

        QCOMPARE(claimFromSecondStart(path, {QStringLiteral("skyvane://photo/12"), QStringLiteral("--flag")}),
                 SingleInstance::Role::Forwarded);
        // The second start can return before the primary has emitted, so the count is polled.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("skyvane://photo/12")});

        // Without links the running instance is only brought forward.
        QCOMPARE(claimFromSecondStart(path, {}), SingleInstance::Role::Forwarded);
        // A claim with no links still emits the signal, with an empty list, which is why the count
        // goes from 1 to 2.
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(1).at(0).toStringList(), QStringList());
    }

    void socketIsClosedToOthers() {
        const QString path = socketPath("private");
        SingleInstance first(path);
        QCOMPARE(first.claim({}), SingleInstance::Role::Primary);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // The mask 077 keeps the group and other bits: mode 0700 gives 0 and passes, 0755 gives
        // 055 and fails.
        QCOMPARE(info.st_mode & 077, 0u);
    }

    // An instance that ended abruptly leaves its socket file behind, with nobody listening.
    void staleSocketIsReplaced() {
        const QString path = socketPath("stale");
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(descriptor >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        // bind() creates the socket file, and without listen() a connection to it is refused.
        // Closing the descriptor does not remove the file, so the path stays occupied.
        QCOMPARE(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(descriptor);
        QVERIFY(QFileInfo::exists(path));

        SingleInstance first(path);
        QCOMPARE(first.claim({QStringLiteral("skyvane://photo/1")}), SingleInstance::Role::Primary);
        QVERIFY(first.isListening());
        // A forwarded second start shows that the path now leads to the new listener, not to the
        // leftover file.
        QCOMPARE(claimFromSecondStart(path, {}), SingleInstance::Role::Forwarded);
    }

    void oversizedOrUnfinishedMessagesAreDropped() {
        const QString path = socketPath("bounded");
        SingleInstance first(path);
        QCOMPARE(first.claim({}), SingleInstance::Role::Primary);
        QSignalSpy received(&first, &SingleInstance::linksReceived);

        QLocalSocket oversized;
        oversized.connectToServer(path);
        QVERIFY(oversized.waitForConnected(2000));
        QByteArray header(4, '\0');
        // The message begins with a four-byte big-endian length. It announces kMaxMessageBytes,
        // and 64 bytes follow.
        qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes), header.data());
        oversized.write(header + QByteArray(64, 'x'));
        oversized.flush();
        // The test never closes this socket itself, so reaching the unconnected state means the
        // primary ended the connection.
        QTRY_COMPARE(oversized.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);

        // The running instance still serves the next start.
        QCOMPARE(claimFromSecondStart(path, {QStringLiteral("skyvane://photo/3")}),
                 SingleInstance::Role::Forwarded);
        // One signal in total: the dropped message added nothing to the count.
        QTRY_COMPARE(received.size(), 1);
    }

    void noPrivatePlaceMeansStandalone() {
        // The braces matter: with parentheses this line would declare a function instead of an
        // object.
        SingleInstance instance{QString()};
        QCOMPARE(instance.claim({QStringLiteral("skyvane://photo/1")}), SingleInstance::Role::Standalone);
        QVERIFY(!instance.isListening());
    }

    void defaultPlaceIsPrivate() {
        const QString path = SingleInstance::defaultServerPath();
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("instance"));
        const QFileInfo folder(QFileInfo(path).path());
        // Nothing in this test creates the folder, so it has to exist by the time
        // defaultServerPath() returns.
        QVERIFY(folder.isDir());
        QCOMPARE(folder.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }
};

SKYVANE_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
