#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// QVERIFY leaves only this helper when it fails: the failure is recorded, but the calling test
// goes on. The folder is made first because opening a file does not create its parents.
void writeFormatFixture(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// The style check of the test command, on a small tree of its own.
class TestCheckFormat : public QObject {
    Q_OBJECT

    QString script() const { return QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../scripts/check-format"); }

    // An exitCode of -1 marks a run that did not start or did not finish within the 60 seconds.
    struct Run {
        int exitCode = -1;
        QString errors;
    };
    Run check(const QString& tree) const {
        QProcess process;
        process.start(script(), {tree});
        if (!process.waitForFinished(60000))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    void listsOnlyTheFilesThatDiffer() {
        if (QStandardPaths::findExecutable(QStringLiteral("clang-format-14")).isEmpty())
            QSKIP("clang-format-14 is not installed");
        QTemporaryDir tree;
        QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../.clang-format"),
                            tree.filePath(QStringLiteral(".clang-format"))));
        writeFormatFixture(tree.filePath(QStringLiteral("src/good.cpp")), "int good();\n");
        writeFormatFixture(tree.filePath(QStringLiteral("tools/good.h")), "#pragma once\n");
        writeFormatFixture(tree.filePath(QStringLiteral("tests/bad.h")), "int  bad( );\n");
        writeFormatFixture(tree.filePath(QStringLiteral("bench/bad.cpp")), "int f(){return 1;}\n");
        // Outside the four folders nothing is checked.
        writeFormatFixture(tree.filePath(QStringLiteral("other/ignored.cpp")), "int  ignored( );\n");

        const Run failing = check(tree.path());
        QCOMPARE(failing.exitCode, 1);
        QVERIFY2(failing.errors.contains(QStringLiteral("tests/bad.h")), qPrintable(failing.errors));
        QVERIFY(failing.errors.contains(QStringLiteral("bench/bad.cpp")));
        // The four are the two good and the two bad files; the one under other counts in neither
        // number.
        QVERIFY(failing.errors.contains(QStringLiteral("2 of 4 files")));
        QVERIFY(!failing.errors.contains(QStringLiteral("good")));
        QVERIFY(!failing.errors.contains(QStringLiteral("ignored")));

        // One bad file is removed and the other rewritten, so the remaining three all pass.
        QVERIFY(QFile::remove(tree.filePath(QStringLiteral("tests/bad.h"))));
        writeFormatFixture(tree.filePath(QStringLiteral("bench/bad.cpp")), "int f() {\n    return 1;\n}\n");
        QCOMPARE(check(tree.path()).exitCode, 0);
    }
};

SKYVANE_TEST_MAIN(TestCheckFormat)
#include "tst_checkformat.moc"
