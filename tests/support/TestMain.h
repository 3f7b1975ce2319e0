#pragma once

// Every test binary starts with its own empty home: preferences, caches and data go to a fresh
// temporary folder, so no test reads what another test or the developer's own client wrote.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace skyvane::test {

inline void isolateUserDirectories() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/skyvane-test-XXXXXX"));
    const QByteArray root = home.path().toUtf8();
    for (const char* sub : {"config", "cache", "data", "state", "runtime"}) {
        QDir().mkpath(QString::fromUtf8(root + "/" + sub));
    }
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

// QTEST_MAIN with the isolated home, and a QApplication so widget tests can share it.
#define SKYVANE_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv) {                                                                  \
        skyvane::test::isolateUserDirectories();                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        QApplication app(argc, argv);                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                       \
        TestObject tc;                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                          \
    }
