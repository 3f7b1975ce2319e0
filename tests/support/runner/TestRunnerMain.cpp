// The main() of every per-folder test executable: runs one registered QtTest class, or each of them
// in turn in a process of its own.
//
//   <folder>_tests tst_<name> [QtTest options and test functions]
//   <folder>_tests --list
//   <folder>_tests [QtTest options]      (every class, one process each)
//
// With SKYVANE_TEST_SHARD=K/N set (the tests' CMake sets it for a class it registers as N CTest
// tests), the class runs only the K-th of N shares of its test functions' data rows.

#include "picture/ImageAllocationLimit.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct RegisteredTestClass {
    std::string sourceFile;
    skyvane::test::TestFactory make;
};

std::map<std::string, RegisteredTestClass>& registeredTestClasses() {
    static std::map<std::string, RegisteredTestClass> classes;
    return classes;
}

// A class that starts this executable again (QCoreApplication::applicationFilePath() with test
// function names, as a child process) reaches itself through this variable.
constexpr const char* kTestClassVariable = "SKYVANE_TEST_CLASS";

// A heavy class runs as several CTest tests, so that none of them comes near CTest's time-out on a
// machine with many times more work than cores: each runs every N-th of the class's data rows (and
// of its functions without data), in the order QtTest lists them, which spreads the heavy rows that
// a table keeps together. The class itself stays as it is; its rows are named to QtTest as
// "function:tag" after the arguments given.
constexpr const char* kShardVariable = "SKYVANE_TEST_SHARD";

struct Shard {
    int index = 0; // 1 to count
    int count = 0;
};

std::optional<Shard> shardOfThisRun() {
    const QString text = qEnvironmentVariable(kShardVariable);
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^([0-9]+)/([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(text);
    const Shard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    if (!match.hasMatch() || shard.index < 1 || shard.index > shard.count) {
        std::fprintf(stderr, "%s=%s: not a shard K/N with 1 <= K <= N\n", kShardVariable, qPrintable(text));
        std::exit(2);
    }
    return shard;
}

// The shard's rows as QtTest's command line names them, from what the class lists with
// -datatags, asked of this executable again without the shard.
QList<QByteArray> rowsOfShard(const std::string& name, const QObject& testObject, const Shard& shard) {
    QProcess lister;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(kShardVariable));
    lister.setProcessEnvironment(environment);
    lister.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lister.start(QCoreApplication::applicationFilePath(),
                 {QString::fromStdString(name), QStringLiteral("-datatags")});
    const bool listed =
        lister.waitForFinished(-1) && lister.exitStatus() == QProcess::NormalExit && lister.exitCode() == 0;
    const QByteArray prefix = QByteArray(testObject.metaObject()->className()) + ' ';
    QList<QByteArray> rows;
    for (const QByteArray& line : lister.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        // "Class function" or "Class function tag"; a tag may hold spaces but the function not.
        const QByteArray rest = line.mid(prefix.size());
        const qsizetype space = rest.indexOf(' ');
        if (rest.contains(" __global__ ")) {
            std::fprintf(stderr, "%s: a class with global data rows cannot be split into shards\n",
                         name.c_str());
            std::exit(2);
        }
        const QByteArray row = space < 0 ? rest : rest.left(space) + ':' + rest.mid(space + 1);
        if (!rows.contains(row))
            rows.append(row);
    }
    if (!listed || rows.isEmpty()) {
        std::fprintf(stderr, "%s: its rows could not be listed for the shard\n", name.c_str());
        std::exit(2);
    }
    QList<QByteArray> mine;
    for (qsizetype i = shard.index - 1; i < rows.size(); i += shard.count)
        mine.append(rows.at(i));
    return mine;
}

int runOneTestClass(const std::string& name, const RegisteredTestClass& entry, int argc, char** argv) {
    qputenv(kTestClassVariable, QByteArray::fromStdString(name));
    // Each class starts as the client does.
    skyvane::applyImageAllocationLimit();
    skyvane::test::isolateUserDirectories();
#ifdef SKYVANE_TEST_MODULE_DIR
    // The feature modules are built beside the client, not beside the tests.
    if (qEnvironmentVariableIsEmpty("SKYVANE_MODULE_DIR"))
        qputenv("SKYVANE_MODULE_DIR", SKYVANE_TEST_MODULE_DIR);
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const std::unique_ptr<QObject> testObject = entry.make();
#ifdef QT_TESTCASE_BUILDDIR
    QTest::setMainSourcePath(entry.sourceFile.c_str(), QT_TESTCASE_BUILDDIR);
#else
    QTest::setMainSourcePath(entry.sourceFile.c_str());
#endif
    if (const std::optional<Shard> shard = shardOfThisRun()) {
        // The rows' names byte for byte, as QtTest compares them with its data tags.
        QList<QByteArray> rows = rowsOfShard(name, *testObject, *shard);
        if (rows.isEmpty()) { // with no function named, QtTest would run them all
            std::fprintf(stderr, "%s: shard %d of %d holds no rows\n", name.c_str(), shard->index,
                         shard->count);
            return 0;
        }
        std::vector<char*> arguments(argv, argv + argc);
        for (QByteArray& row : rows)
            arguments.push_back(row.data());
        std::fprintf(stderr, "%s: shard %d of %d, %lld rows\n", name.c_str(), shard->index, shard->count,
                     qlonglong(rows.size()));
        return QTest::qExec(testObject.get(), int(arguments.size()), arguments.data());
    }
    return QTest::qExec(testObject.get(), argc, argv);
}

// Without a class name: each class in a child process, so none sees what another left behind.
int runEveryTestClass(int argc, char** argv) {
    qunsetenv(kTestClassVariable);
    QCoreApplication app(argc, argv);
    QStringList options;
    for (int i = 1; i < argc; ++i)
        options << QString::fromLocal8Bit(argv[i]);
    int failed = 0;
    for (const auto& [name, entry] : registeredTestClasses()) {
        const int code = QProcess::execute(QCoreApplication::applicationFilePath(),
                                           QStringList{QString::fromStdString(name)} + options);
        if (code != 0) {
            std::fprintf(stderr, "%s: %s failed (exit code %d)\n", argv[0], name.c_str(), code);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

bool skyvane::test::registerTestClass(const char* sourceFile, TestFactory make) {
    const std::string name = QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName().toStdString();
    const bool added = registeredTestClasses().emplace(name, RegisteredTestClass{sourceFile, make}).second;
    if (!added) {
        std::fprintf(stderr, "two test classes registered as %s\n", name.c_str());
        std::abort();
    }
    return added;
}

int main(int argc, char** argv) {
    const auto& classes = registeredTestClasses();
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& [name, entry] : classes)
            std::printf("%s\n", name.c_str());
        return 0;
    }
    // QtTest sees the program name followed by its own options and test functions.
    std::vector<char*> rest{argv[0]};
    std::string name;
    if (argc >= 2 && classes.count(argv[1]) != 0) {
        name = argv[1];
        rest.insert(rest.end(), argv + 2, argv + argc);
    } else if (const QByteArray inherited = qgetenv(kTestClassVariable);
               classes.count(inherited.toStdString()) != 0) {
        name = inherited.toStdString();
        rest.insert(rest.end(), argv + 1, argv + argc);
    } else if (argc >= 2 && argv[1][0] != '-') {
        std::fprintf(stderr, "%s: no test class %s; --list shows them\n", argv[0], argv[1]);
        return 2;
    } else {
        return runEveryTestClass(argc, argv);
    }
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    return runOneTestClass(name, classes.at(name), restCount, rest.data());
}
