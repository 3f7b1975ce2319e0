/*
 * Runs the built client as "skyvane intent …" in a child process while this process plays the
 * running client on the instance socket. The runtime folder passed to each run decides the path:
 * with the client's folder, an open intent goes over the socket into this process's shared router
 * and stays pending there for the test to read; with the empty folder, nobody answers and the
 * command does the work itself. One fake server and one claimed socket serve the whole run, so
 * initTestCase() sets them up once, and init() clears the router before each test.
 */
#include "support/TestMain.h"

#include "AppTestCommand.h"
#include "app/SingleInstance.h"
#include "intents/IntentCommand.h"
#include "intents/SVAppIntentRouter.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"

#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A registration with an escape sequence and a carriage return, as JSON escapes.
const QByteArray kHostileDailyReply =
    "{\"success\":true,\"aircraft\":{\"registration_number\":\"B-\\u001b[2J1\\r\"}}";

} // namespace

class TestIntentForwarding : public QObject {
    Q_OBJECT

    // The client's runtime folder sits two levels down, as build/demo-home/runtime does.
    QTemporaryDir clientHome;
    QString clientRuntime() const { return clientHome.filePath(QStringLiteral("demo-home/runtime")); }
    // A runtime folder in which nothing listens, for the runs that must manage without a client.
    QTemporaryDir emptyRuntime;
    FakeServer* server = nullptr;
    SingleInstance* client = nullptr;

    // Runs "skyvane intent ARGUMENTS" with no display to connect to, while this process answers
    // on its socket as the running client would.
    CommandRun runCommand(const QStringList& arguments, const QString& runtime,
                          const QString& workingDirectory = {}) {
        QProcessEnvironment environment = commandWithoutDisplay();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // An address that cannot be reached, rather than no address, since a D-Bus library may
        // look for the session bus by itself when the variable is unset.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent"));
        // The child has its own process state, so useAsApiBase() in initTestCase() does not reach
        // it; the server and its certificate file have to travel in the environment.
        environment.insert(QStringLiteral("SKYVANE_API_BASE"), server->baseUrl().toString());
        environment.insert(QStringLiteral("SKYVANE_EXTRA_CA_FILE"), TestCertificates::instance().caFile);
        return runToEnd(QStringLiteral(SKYVANE_CLIENT_BINARY),
                        QStringList{QStringLiteral("intent")} + arguments, environment, workingDirectory);
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        QVERIFY(clientHome.isValid() && emptyRuntime.isValid());
        makePrivateDirectory(clientRuntime());
        makePrivateDirectory(clientRuntime() + QStringLiteral("/skyvane"));
        makePrivateDirectory(emptyRuntime.path());
        // Comes after the folders, as the socket is created inside them, and before any run with
        // the client's folder, which would otherwise find no one to answer.
        client = new SingleInstance(clientRuntime() + QStringLiteral("/skyvane/instance"), this);
        QCOMPARE(client->claim({}), SingleInstance::Role::Primary);
        client->setIntentHandler([](QByteArray message) { return answerIntentMessage(std::move(message)); });
    }

    void init() { SVAppIntentRouter::shared().setPendingRequest(std::nullopt); }

    void openIntentsAreHandedToTheClient() {
        CommandRun run = runCommand({QStringLiteral("SVOpenUploadIntent")}, clientRuntime());
        QCOMPARE(run.status, kIntentExitDone);
        QCOMPARE(run.out, QString());
        QCOMPARE(pendingIntentDestination(), SVAppIntentDestination::upload());

        // The blanks at both ends are dropped and the inner one is kept, so "  A330 虹桥 " arrives
        // as "A330 虹桥"; the characters outside ASCII must also survive the command line and the
        // socket.
        run = runCommand({QStringLiteral("SVSearchPhotosIntent"), QStringLiteral("query=  A330 虹桥 ")},
                         clientRuntime());
        QCOMPARE(run.status, kIntentExitDone);
        QCOMPARE(pendingIntentDestination(), SVAppIntentDestination::search(QStringLiteral("A330 虹桥")));
    }

    // The runtime folder as a path relative to where the command runs, as in
    // "XDG_RUNTIME_DIR=build/demo-home/runtime skyvane intent …": the client that was started with
    // the absolute path answers.
    void relativeRuntimeFolderReachesTheClient() {
        // The relative path is taken from clientHome, the working directory of this run, and so
        // names the same folder as clientRuntime().
        const CommandRun run = runCommand({QStringLiteral("SVOpenUploadIntent")},
                                          QStringLiteral("demo-home/runtime"), clientHome.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, kIntentExitDone);
        QCOMPARE(pendingIntentDestination(), SVAppIntentDestination::upload());
    }

    void needsValueWithoutATerminalEndsWithTwo() {
        // A query of only spaces and a tab is trimmed to nothing and counts as missing; with no
        // terminal to ask on, the command prints the question and ends, and no search reaches the
        // router.
        const CommandRun run = runCommand(
            {QStringLiteral("SVSearchPhotosIntent"), QStringLiteral("query= \t ")}, clientRuntime());
        QCOMPARE(run.status, kIntentExitNeedsValue);
        QCOMPARE(run.out, QStringLiteral("请提供搜索内容\n"));
        QCOMPARE(pendingIntentDestination(), std::nullopt);
    }

    void serverTextCannotDriveTheTerminal() {
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"),
                         ScriptedReply::json(kHostileDailyReply));
        const CommandRun run = runCommand({QStringLiteral("SVReadDailyAircraftIntent")}, clientRuntime());
        QCOMPARE(run.status, kIntentExitDone);
        // Each control character becomes one U+FFFD and the printable rest stays, so the escape
        // before "[2J1" and the carriage return after it are both replaced. The final line break
        // is the command's own.
        QCOMPARE(run.out, QStringLiteral("今日飞机的注册号是 B-\uFFFD[2J1\uFFFD。\n"));
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown intent") << QStringList{QStringLiteral("SVFormatDiskIntent")};
        QTest::newRow("unknown parameter")
            << QStringList{QStringLiteral("SVOpenUploadIntent"), QStringLiteral("x=1")};
        QTest::newRow("nothing") << QStringList{};
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        const CommandRun run = runCommand(arguments, clientRuntime());
        QCOMPARE(run.status, kIntentExitUsage);
        QVERIFY(run.err.contains(QStringLiteral("usage: skyvane intent")));
        QCOMPARE(pendingIntentDestination(), std::nullopt);
    }

    void readIntentRunsAloneWithoutAClient() {
        server->setReply(
            "GET", QStringLiteral("api/daily_discovery.php"),
            ScriptedReply::json(R"({"success":true,"aircraft":{"registration_number":"B-30AA"}})"));
        const CommandRun run = runCommand({QStringLiteral("SVReadDailyAircraftIntent")}, emptyRuntime.path());
        QCOMPARE(run.status, kIntentExitDone);
        QCOMPARE(run.out, QStringLiteral("今日飞机的注册号是 B-30AA。\n"));
        // It did not become the client: nothing listens there afterwards.
        QVERIFY(!QFileInfo::exists(emptyRuntime.filePath(QStringLiteral("skyvane/instance"))));
    }

    void listPrintsTheIntents() {
        const CommandRun run = runCommand({QStringLiteral("list")}, emptyRuntime.path());
        QCOMPARE(run.status, kIntentExitDone);
        QVERIFY(run.out.contains(QStringLiteral("SVReadUploadQuotaIntent")));
    }
};

SKYVANE_TEST_MAIN(TestIntentForwarding)
#include "tst_intentforwarding.moc"
