// What handing an open intent to the running client costs: "skyvane intent SVOpenUploadIntent"
// against a client listening on its socket, compared in the same run with a bare Qt program that
// connects to the same socket, writes the same message and exits. Runs alternate; the figures are
// medians of wall time, and the peak resident memory of each kind of child (through
// /usr/bin/time).
//   skyvane_bench_intentforward [RUNS]

#include "BenchSupport.h"
#include "app/SingleInstance.h"
#include "intents/IntentCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct ChildRun {
    double ms = 0;
    int status = -1;
};

ChildRun runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer elapsed;
    elapsed.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    return {double(elapsed.nsecsElapsed()) / 1e6, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The child's own peak resident memory. A child spawned from this large process inherits its
// high-water mark at exec, so it is measured through /usr/bin/time, a small process.
long peakResidentKiB(const std::vector<std::string>& arguments, const QString& scratch) {
    const std::string out = scratch.toStdString();
    std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", out};
    timed.insert(timed.end(), arguments.begin(), arguments.end());
    if (runChild(timed).status != 0)
        return -1;
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toLong();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 40;

    // The running client: its socket served on a thread of its own while this one waits for the
    // children.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(runtime.path()).mkdir(QStringLiteral("skyvane"));
    QFile::setPermissions(runtime.filePath(QStringLiteral("skyvane")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socketPath = runtime.filePath(QStringLiteral("skyvane/instance"));
    QThread clientThread;
    clientThread.start();
    skyvane::SingleInstance* client = nullptr;
    QMetaObject::invokeMethod(
        &application,
        [&] {
            client = new skyvane::SingleInstance(socketPath);
            client->moveToThread(&clientThread);
        },
        Qt::DirectConnection);
    bool listening = false;
    QMetaObject::invokeMethod(
        client,
        [&] {
            listening = client->claim({}) == skyvane::SingleInstance::Role::Primary;
            client->setIntentHandler(
                [](QByteArray message) { return skyvane::answerIntentMessage(std::move(message)); });
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fputs("bench: the client socket could not listen\n", stderr);
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    const skyvane::IntentInvocation invocation{QStringLiteral("SVOpenUploadIntent"), {}, false};
    const std::string message = skyvane::encodeIntentInvocation(invocation).toStdString();
    const std::vector<std::string> ours{SKYVANE_CLIENT_BINARY, "intent", "SVOpenUploadIntent"};
    const std::vector<std::string> bare{SKYVANE_BARE_FORWARD_BINARY, socketPath.toStdString(), message};

    // Warm the page cache for both binaries first.
    for (int i = 0; i < 3; ++i) {
        runChild(ours);
        runChild(bare);
    }
    std::vector<double> oursMs, bareMs;
    long oursKiB = 0, bareKiB = 0;
    for (int i = 0; i < runs; ++i) {
        const ChildRun a = runChild(ours);
        const ChildRun b = runChild(bare);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "bench: a run failed (%d, %d)\n", a.status, b.status);
            return 1;
        }
        oursMs.push_back(a.ms);
        bareMs.push_back(b.ms);
    }
    const QString scratch = runtime.filePath(QStringLiteral("peak"));
    for (int i = 0; i < 5; ++i) {
        oursKiB = std::max(oursKiB, peakResidentKiB(ours, scratch));
        bareKiB = std::max(bareKiB, peakResidentKiB(bare, scratch));
    }
    const double oursMedian = skyvane::bench::median(oursMs);
    const double bareMedian = skyvane::bench::median(bareMs);
    std::printf("runs: %d each, alternating\n", runs);
    std::printf("skyvane intent SVOpenUploadIntent (forwarded): median %.2f ms, peak RSS %.1f MiB\n",
                oursMedian, oursKiB / 1024.0);
    std::printf("bare QCoreApplication connect+write:           median %.2f ms, peak RSS %.1f MiB\n",
                bareMedian, bareKiB / 1024.0);
    std::printf("ratio: %.2fx (limit 1.5x)\n", oursMedian / bareMedian);
    QMetaObject::invokeMethod(
        client, [&] { delete client; }, Qt::BlockingQueuedConnection);
    clientThread.quit();
    clientThread.wait();
    return 0;
}
