// Start to the first shown window: the client against a bare Qt Widgets window
// (skyvane_bench_start_bare), alternating one run of each, median of the runs. Both print
// "skyvane-start: ... shown, N libraries" on stderr when their first window is exposed; the time is
// taken here, from just before the process starts to that line. Each run is a new process with
// empty settings, caches and runtime folder (the runtime folder on a tmpfs, as a desktop session
// has it). Run it with a display (bench/bench_start.sh makes
// one with Xvfb and a throwaway keyring):
//   skyvane_bench_start [--runs N] [--client PATH] [--bare PATH]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct StartRun {
    double ms = 0;
    int libraries = -1;
};

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

std::optional<StartRun> startOnce(const QString& program) {
    QTemporaryDir home;
    // A desktop session's runtime folder is a tmpfs (/run/user/<uid>), where the client's
    // single-instance lock and socket live; /dev/shm is one here too.
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir runtime(shm ? QStringLiteral("/dev/shm/skyvane-bench-XXXXXX")
                              : home.filePath(QStringLiteral("runtime")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"config", "cache", "data", "state"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("SKYVANE_START_TRACE"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start();
    QByteArray seen;
    std::optional<StartRun> run;
    while (!run && timer.elapsed() < 60'000) {
        if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
            break;
        seen += process.readAllStandardError();
        const qsizetype at = seen.indexOf(" shown, ");
        if (at >= 0 && seen.indexOf('\n', at) >= 0) {
            StartRun found;
            found.ms = double(timer.nsecsElapsed()) / 1e6;
            found.libraries = seen.mid(at + 8).split(' ').value(0).toInt();
            run = found;
        }
    }
    process.kill();
    process.waitForFinished(10'000);
    if (!run)
        std::fprintf(stderr, "bench_start: %s showed no window; it wrote:\n%s\n", qPrintable(program),
                     (seen + process.readAllStandardError()).constData());
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    QString client = QDir(folder).filePath(QStringLiteral("../src/app/skyvane-client"));
    QString bare = QDir(folder).filePath(QStringLiteral("skyvane_bench_start_bare"));
    int runs = 9;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--runs")
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == u"--client")
            client = arguments[i + 1];
        else if (arguments[i] == u"--bare")
            bare = arguments[i + 1];
    }
    const QString loadBefore = loadAverage();
    std::vector<double> ours;
    std::vector<double> baseline;
    int oursLibraries = -1;
    int bareLibraries = -1;
    // One warm-up of each, not counted, so neither pays alone for the first reads from disk.
    if (!startOnce(client) || !startOnce(bare))
        return 1;
    for (int round = 0; round < runs; ++round) {
        // Alternating which goes first, so neither always follows the other.
        const bool clientFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isClient = (turn == 0) == clientFirst;
            const std::optional<StartRun> run = startOnce(isClient ? client : bare);
            if (!run)
                return 1;
            (isClient ? ours : baseline).push_back(run->ms);
            (isClient ? oursLibraries : bareLibraries) = run->libraries;
        }
    }
    const double oursMedian = median(ours);
    const double bareMedian = median(baseline);
    std::printf("start to first shown window, median of %d (alternating)\n", runs);
    std::printf("  client     %8.1f ms   %d libraries mapped at first show\n", oursMedian, oursLibraries);
    std::printf("  bare window%8.1f ms   %d libraries mapped at first show\n", bareMedian, bareLibraries);
    std::printf("  ratio      %8.2f x\n", oursMedian / bareMedian);
    std::printf("  load average before %s, after %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}
