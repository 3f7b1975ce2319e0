// The main() of every per-folder test executable: runs one registered QtTest class, or each of them
// in turn in a process of its own.
//
//   <folder>_tests tst_<name> [QtTest options and test functions]
//   <folder>_tests --list
//   <folder>_tests [QtTest options]      (every class, one process each)

#include "net/ImageAllocationLimit.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
