/*
 * Runs the demo script as a child process against a temporary build folder and checks its exit
 * status, its output and the request that arrives in this process. Two switches, the demo's lock
 * and the client's socket, put the folder into the state of a demo that is absent, starting or up,
 * and each test sets both before it runs the script. An intent that the script hands over comes
 * through the socket into this process's shared router, where the test reads it back. Both
 * switches keep their state between tests.
 */
#include "support/TestMain.h"

#include "AppTestCommand.h"
#include "app/SingleInstance.h"
#include "intents/IntentCommand.h"
#include "intents/SVAppIntentRouter.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

// "scripts/demo intent …" against a build folder laid out as a running demo leaves it: the lock
// the demo holds, its client's socket in demo-home/runtime (answered here, as the demo's client
// would) and the launcher at src/app/skyvane.
class TestDemoIntent : public QObject {
    Q_OBJECT

    QTemporaryDir build;
    SingleInstance* client = nullptr;
    // Doubles as the on/off state of holdDemoLock(): -1 while the lock is free, otherwise the open
    // descriptor that carries it.
    int lockDescriptor = -1;

    QString home() const { return build.filePath(QStringLiteral("demo-home")); }

    // Runs the script from an unrelated working directory, with no session bus in sight.
    CommandRun runDemo(const QStringList& arguments) {
        QProcessEnvironment environment = commandWithoutDisplay();
        environment.insert(QStringLiteral("SKYVANE_BUILD_DIR"), build.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return runToEnd(QStringLiteral(SKYVANE_TEST_DATA_DIR "/../../scripts/demo"), arguments, environment,
                        QDir::tempPath());
    }

    void holdDemoLock(bool hold) {
        // A repeated call for the same state must do nothing: a second open of the file would get
        // its own descriptor, and flock() with LOCK_NB would fail on it against the lock already
        // held here.
        if (hold == (lockDescriptor >= 0))
            return;
        if (hold) {
            // O_CLOEXEC keeps the descriptor out of the script; an inherited copy would share the
            // lock and hold it beyond the close below.
            lockDescriptor = ::open(QFile::encodeName(home() + QStringLiteral("/demo.lock")).constData(),
                                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            QVERIFY(lockDescriptor >= 0);
            QCOMPARE(::flock(lockDescriptor, LOCK_EX | LOCK_NB), 0);
        } else {
            ::close(lockDescriptor);
            lockDescriptor = -1;
        }
    }

    void answerOnTheSocket(bool answer) {
        if (answer == (client != nullptr))
            return;
        if (answer) {
            client = new SingleInstance(home() + QStringLiteral("/runtime/skyvane/instance"), this);
            QCOMPARE(client->claim({}), SingleInstance::Role::Primary);
            client->setIntentHandler(
                [](QByteArray message) { return answerIntentMessage(std::move(message)); });
        } else {
            delete client;
            client = nullptr;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        QVERIFY(build.isValid());
        QDir().mkpath(build.filePath(QStringLiteral("src/app")));
        QVERIFY(QFile::link(QStringLiteral(SKYVANE_CLIENT_BINARY),
                            build.filePath(QStringLiteral("src/app/skyvane"))));
        makePrivateDirectory(home() + QStringLiteral("/runtime"));
        makePrivateDirectory(home() + QStringLiteral("/runtime/skyvane"));
        QFile environment(home() + QStringLiteral("/demo.env"));
        QVERIFY(environment.open(QIODevice::WriteOnly));
        // The text is flushed when the file object goes out of scope at the end of this function,
        // before the first script run.
        environment.write(
            "SKYVANE_API_BASE=https://127.0.0.1:9\nSKYVANE_EXTRA_CA_FILE=/nonexistent/ca.pem\n");
    }
    // No main window takes requests here, so an upload from one row would still be pending in the
    // next and spoil its check for none.
    void init() { SVAppIntentRouter::shared().setPendingRequest(std::nullopt); }
    void cleanupTestCase() {
        answerOnTheSocket(false);
        holdDemoLock(false);
    }

    void intentReachesTheRunningDemo_data() {
        QTest::addColumn<bool>("demoRuns");
        QTest::addColumn<bool>("clientUp");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("running") << true << true << int(kIntentExitDone) << QString();
        QTest::newRow("no demo") << false << false << 1 << "demo: no demo is running from ";
        QTest::newRow("still building") << true << false << 1 << "demo: the demo's client is not up yet";
    }
    void intentReachesTheRunningDemo() {
        QFETCH(bool, demoRuns);
        QFETCH(bool, clientUp);
        QFETCH(int, status);
        QFETCH(QString, said);
        holdDemoLock(demoRuns);
        answerOnTheSocket(clientUp);
        const CommandRun run = runDemo({QStringLiteral("intent"), QStringLiteral("SVOpenUploadIntent")});
        QCOMPARE(run.status, status);
        QCOMPARE(run.out, QString());
        // An empty text asks for silence on stderr and needs its own branch, because startsWith()
        // accepts anything when given an empty string.
        QVERIFY2(said.isEmpty() ? run.err.isEmpty() : run.err.startsWith(said), qPrintable(run.err));
        QCOMPARE(pendingIntentDestination(),
                 clientUp ? std::optional(SVAppIntentDestination::upload()) : std::nullopt);
    }

    // What the client does not take ("list") the command answers alone, in the demo's settings.
    void listIsAnsweredByTheCommand() {
        holdDemoLock(true);
        answerOnTheSocket(true);
        const CommandRun run = runDemo({QStringLiteral("intent"), QStringLiteral("list")});
        QCOMPARE(run.status, int(kIntentExitDone));
        QVERIFY(run.out.contains(QStringLiteral("SVReadUploadQuotaIntent")));
    }
};

SKYVANE_TEST_MAIN(TestDemoIntent)
#include "tst_demointent.moc"
