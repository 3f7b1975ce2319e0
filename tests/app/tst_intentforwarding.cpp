#include "support/TestMain.h"

#include "app/SingleInstance.h"
#include "intents/IntentCommand.h"
#include "intents/SVAppIntentRouter.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;

namespace {

struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

// A registration with an escape sequence and a carriage return, as JSON escapes.
const QByteArray kHostileDailyReply =
    "{\"success\":true,\"aircraft\":{\"registration_number\":\"B-\\u001b[2J1\\r\"}}";

void makePrivateDirectory(const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestIntentForwarding : public QObject {
    Q_OBJECT

    QTemporaryDir clientRuntime;
    QTemporaryDir emptyRuntime;
    FakeServer* server = nullptr;
    SingleInstance* client = nullptr;

    // Runs "skyvane intent ARGUMENTS" with no display to connect to, while this process answers
    // on its socket as the running client would.
    CommandRun runCommand(const QStringList& arguments, const QString& runtime) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent"));
        environment.insert(QStringLiteral("SKYVANE_API_BASE"), server->baseUrl().toString());
        environment.insert(QStringLiteral("SKYVANE_EXTRA_CA_FILE"), TestCertificates::instance().caFile);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SKYVANE_CLIENT_BINARY),
                      QStringList{QStringLiteral("intent")} + arguments);
        process.closeWriteChannel();
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000))
            process.kill();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    std::optional<SVAppIntentDestination> pendingDestination() const {
        const auto& pending = SVAppIntentRouter::shared().pendingRequest();
        return pending ? std::optional<SVAppIntentDestination>(pending->destination) : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
        QVERIFY(clientRuntime.isValid() && emptyRuntime.isValid());
        makePrivateDirectory(clientRuntime.path());
        makePrivateDirectory(clientRuntime.filePath(QStringLiteral("skyvane")));
        makePrivateDirectory(emptyRuntime.path());
        client = new SingleInstance(clientRuntime.filePath(QStringLiteral("skyvane/instance")), this);
        QCOMPARE(client->claim({}), SingleInstance::Role::Primary);
        client->setIntentHandler([](QByteArray message) { return answerIntentMessage(std::move(message)); });
    }

    void init() { SVAppIntentRouter::shared().setPendingRequest(std::nullopt); }

    void openIntentsAreHandedToTheClient() {
        CommandRun run = runCommand({QStringLiteral("SVOpenUploadIntent")}, clientRuntime.path());
        QCOMPARE(run.status, kIntentExitDone);
        QCOMPARE(run.out, QString());
        QCOMPARE(pendingDestination(), SVAppIntentDestination::upload());

        run = runCommand({QStringLiteral("SVSearchPhotosIntent"), QStringLiteral("query=  A330 虹桥 ")},
                         clientRuntime.path());
        QCOMPARE(run.status, kIntentExitDone);
        QCOMPARE(pendingDestination(), SVAppIntentDestination::search(QStringLiteral("A330 虹桥")));
    }

    void needsValueWithoutATerminalEndsWithTwo() {
        const CommandRun run = runCommand(
            {QStringLiteral("SVSearchPhotosIntent"), QStringLiteral("query= \t ")}, clientRuntime.path());
        QCOMPARE(run.status, kIntentExitNeedsValue);
        QCOMPARE(run.out, QStringLiteral("请提供搜索内容\n"));
        QCOMPARE(pendingDestination(), std::nullopt);
    }

    void serverTextCannotDriveTheTerminal() {
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"),
                         ScriptedReply::json(kHostileDailyReply));
        const CommandRun run =
            runCommand({QStringLiteral("SVReadDailyAircraftIntent")}, clientRuntime.path());
        QCOMPARE(run.status, kIntentExitDone);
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
        const CommandRun run = runCommand(arguments, clientRuntime.path());
        QCOMPARE(run.status, kIntentExitUsage);
        QVERIFY(run.err.contains(QStringLiteral("usage: skyvane intent")));
        QCOMPARE(pendingDestination(), std::nullopt);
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
