#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "campaign/OfficialGroupImage.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QProcess>

#include <cstdio>
#include <cstdlib>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const char* const kNullConnect = "invalid nullptr parameter";
QtMessageHandler exitPreviousHandler = nullptr;

// Ends the child with status 3 on Qt's warning of a connect to nothing, wherever it comes from:
// the application's own teardown included, where no test function runs to fail.
void failOnNullConnect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String(kNullConnect))) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::_Exit(3);
    }
    if (exitPreviousHandler)
        exitPreviousHandler(type, context, message);
}

// Installed before the test run, since the run puts back at its end the handler it found.
[[maybe_unused]] const bool exitHandlerInstalled = [] {
    if (qEnvironmentVariableIsSet("SKYVANE_GROUP_IMAGE_CHILD"))
        exitPreviousHandler = qInstallMessageHandler(failOnNullConnect);
    return true;
}();

} // namespace

class TestOfficialGroupImageExit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The child: the process's first download of the code, then the end of the application.
    void downloadOnceAndEnd() {
        if (!qEnvironmentVariableIsSet("SKYVANE_GROUP_IMAGE_CHILD"))
            QSKIP("run by firstDownloadLeavesNoWarning");
        QTest::failOnWarning(QRegularExpression(QString::fromLatin1(kNullConnect)));
        auto* server = new FakeServer(qApp);
        server->useAsApiBase();
        server->setReply("GET", QStringLiteral("images/qr.png"),
                         ScriptedReply::bytes(sample::sampleQRCodePNG(QStringLiteral("exit")), "image/png"));
        const auto image = await(
            downloadOfficialGroupImage(server->baseUrl().resolved(QUrl(QStringLiteral("images/qr.png")))));
        QVERIFY(!image.error);
        QCOMPARE(image.value.value_or(QByteArray()), sample::sampleQRCodePNG(QStringLiteral("exit")));
    }

    // Neither the download nor the end of the application that made it warns of a connect to
    // nothing.
    void firstDownloadLeavesNoWarning() {
        if (qEnvironmentVariableIsSet("SKYVANE_GROUP_IMAGE_CHILD"))
            QSKIP("the child runs downloadOnceAndEnd instead");
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("downloadOnceAndEnd")});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SKYVANE_GROUP_IMAGE_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start();
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(120'000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(!errors.contains(kNullConnect), errors.constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardOutput().contains(
            "PASS   : TestOfficialGroupImageExit::downloadOnceAndEnd()"));
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupImageExit)
#include "tst_officialgroupimageexit.moc"
