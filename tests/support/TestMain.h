#pragma once

// Every test binary starts with its own empty home: preferences, caches and data go to a fresh
// temporary folder, so no test reads what another test or the developer's own client wrote.
// Temporary files go inside that home too (TMPDIR), and it is removed when the process ends: what a
// process started by the test makes there (a test program started again as a child, which the test
// may kill before it can clean up, makes its own home there) goes with it.

#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace skyvane::test {

inline void isolateUserDirectories() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/skyvane-test-XXXXXX"));
    const QByteArray root = home.path().toUtf8();
    for (const char* sub : {"config", "cache", "data", "state", "runtime", "tmp"}) {
        QDir().mkpath(QString::fromUtf8(root + "/" + sub));
    }
    qputenv("TMPDIR", root + "/tmp");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_STATE_HOME", root + "/state");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(QString::fromUtf8(root + "/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    }
    qunsetenv("SKYVANE_API_BASE");
}

} // namespace skyvane::test

// Each tests/<folder>/tst_<name>.cpp holds one QtTest class and registers it under tst_<name>; one
// executable per folder links them all with tests/support/runner/TestRunnerMain.cpp, which runs
// the class named on its command line (CTest runs each class in its own process, so each still
// starts with a fresh home and a fresh QApplication). Registering instead of defining main() spares
// a link, a moc step and a compile of the test harness per class. A test that starts its own
// executable again (QCoreApplication::applicationFilePath() with test function names) reaches the
// same class: the runner passes the class on to its children in SKYVANE_TEST_CLASS.
namespace skyvane::test {

using TestFactory = std::unique_ptr<QObject> (*)();

// Called by SKYVANE_TEST_MAIN during static initialisation; sourceFile is the test's __FILE__,
// whose base name (tst_<name>) names the class on the command line.
bool registerTestClass(const char* sourceFile, TestFactory make);

} // namespace skyvane::test

#define SKYVANE_TEST_MAIN(TestObject)                                                                        \
    [[maybe_unused]] static const bool skyvaneTestRegistered_##TestObject =                                  \
        ::skyvane::test::registerTestClass(__FILE__,                                                         \
                                           [] { return std::unique_ptr<QObject>(new TestObject); });
