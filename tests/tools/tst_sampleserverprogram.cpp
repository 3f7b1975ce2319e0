#include "support/TestMain.h"

#include "support/Waits.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace skyvane::test;

// The sample server as the demo runs it: a program of its own, ended by a signal.
class TestSampleServerProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Outside a desktop session (no XDG_RUNTIME_DIR) it leaves nothing in the temporary folder, its
    // authority kept in a folder of the demo's or made for the run.
    void leavesNothingInTheTemporaryFolder_data() {
        QTest::addColumn<bool>("keptAuthority");
        QTest::newRow("as the demo starts it") << true;
        QTest::newRow("with no authority folder") << false;
    }
    void leavesNothingInTheTemporaryFolder() {
        QFETCH(bool, keptAuthority);
        QTemporaryDir serverTemporary;
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), serverTemporary.path());
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
        if (keptAuthority)
            arguments << QStringLiteral("--ca-dir") << home.filePath(QStringLiteral("ca"));
        QProcess server;
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(SKYVANE_SAMPLE_SERVER), arguments);
        QVERIFY(server.waitForStarted(kHangMs));
        // Up once it has printed the settings a client needs.
        QByteArray printed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                printed += server.readAllStandardOutput();
                return printed.contains("SKYVANE_EXTRA_CA_FILE=") || server.state() == QProcess::NotRunning;
            },
            kHangMs));
        QVERIFY2(printed.contains("SKYVANE_EXTRA_CA_FILE="), printed.constData());

        server.terminate();
        QVERIFY(server.waitForFinished(kHangMs));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        const QStringList left =
            QDir(serverTemporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.join(u' '), QString());
    }
};

SKYVANE_TEST_MAIN(TestSampleServerProgram)
#include "tst_sampleserverprogram.moc"
