#include "support/TestMain.h"

#include "campaign/OfficialGroupImage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace skyvane;

namespace {

// Two versions of a saved code, each 8 MiB of one byte, so a file cut anywhere shows it.
QByteArray savedGroupVersion(char fill) {
    return QByteArray(8 * 1024 * 1024, fill);
}

} // namespace

class TestOfficialGroupSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The child's loop: saves the two versions in turn until it is killed.
    void saveForever() {
        const QString target = qEnvironmentVariable("SKYVANE_GROUP_SAVE_TARGET");
        if (target.isEmpty())
            QSKIP("run by killedSaveLeavesWholeFile");
        const QByteArray versions[2] = {savedGroupVersion('A'), savedGroupVersion('B')};
        for (int i = 0;; ++i)
            QVERIFY(!writeOfficialGroupImage(target, versions[i % 2]));
    }

    // Killed in the middle of saves, the file is the old one or the complete new one, never a part.
    void killedSaveLeavesWholeFile() {
        if (qEnvironmentVariableIsSet("SKYVANE_GROUP_SAVE_TARGET"))
            QSKIP("the child runs saveForever instead");
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("Skyvane-official-group.png"));
        QVERIFY(!writeOfficialGroupImage(target, QByteArray("old file")));
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("saveForever")});
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("SKYVANE_GROUP_SAVE_TARGET"), target);
            child.setProcessEnvironment(environment);
            child.start();
            QVERIFY(child.waitForStarted());
            QTest::qWait(300 + 170 * round);
            child.kill();
            QVERIFY(child.waitForFinished());
            QFile saved(target);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            const QByteArray bytes = saved.readAll();
            QVERIFY2(bytes == "old file" || bytes == savedGroupVersion('A') ||
                         bytes == savedGroupVersion('B'),
                     qPrintable(QStringLiteral("%1 bytes").arg(bytes.size())));
        }
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupSave)
#include "tst_officialgroupsave.moc"
