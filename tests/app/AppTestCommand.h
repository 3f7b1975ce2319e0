#pragma once

// Running the real launcher (or a script that runs it) as the user's shell would, while the test
// process answers on a single-instance socket as the running client would.

#include "intents/SVAppIntentRouter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <optional>

namespace skyvane::test {

struct CommandRun {
    int status = -1; // -1 when it crashed or had to be killed
    QString out;
    QString err;
};

// The environment of a command that finds no display to open a window on.
inline QProcessEnvironment commandWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// Runs `program` with nothing on its standard input and waits up to a minute for its end.
inline CommandRun runToEnd(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& workingDirectory = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    process.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A folder that the launcher accepts as a runtime folder: the user's alone.
inline void makePrivateDirectory(const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Where the last intent handed to this process asked the application to go.
inline std::optional<SVAppIntentDestination> pendingIntentDestination() {
    const auto& pending = SVAppIntentRouter::shared().pendingRequest();
    return pending ? std::optional<SVAppIntentDestination>(pending->destination) : std::nullopt;
}

} // namespace skyvane::test
