#pragma once

// The process's resident memory as the kernel counts it, for tests and benchmarks that bound what a
// piece of work takes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace skyvane::test {

// A "<field>:  <n> kB" line of /proc/<pid>/status, in KiB ("VmRSS", "VmHWM", "RssShmem"); 0 when
// unreadable.
inline qint64 statusKiBOf(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The same of this process.
inline qint64 statusKiB(const char* field = "VmRSS") {
    return statusKiBOf(getpid(), field);
}

// What the memfds whose names start with `name` that the processes `pids` hold open keep in memory,
// in KiB, each counted once however many hold it: a memfd keeps its pages whether anyone maps them
// or not, so no process's resident set need show them.
inline qint64 memfdKiB(const QList<qint64>& pids, const QByteArray& name) {
    QSet<QPair<quint64, quint64>> seen;
    qint64 kib = 0;
    for (qint64 pid : pids) {
        const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd :
             QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray path = QFile::encodeName(folder + u'/' + fd);
            char target[256];
            const ssize_t length = readlink(path.constData(), target, sizeof target);
            struct stat about {};
            if (length <= 0 || !QByteArrayView(target, length).startsWith("/memfd:" + name) ||
                stat(path.constData(), &about) != 0 || seen.contains({about.st_dev, about.st_ino}))
                continue;
            seen.insert({about.st_dev, about.st_ino});
            kib += qint64(about.st_blocks) * 512 / 1024;
        }
    }
    return kib;
}

// Resets the kernel's peak of resident memory (VmHWM) to the current resident size, which it
// returns: the growth of a piece of work is then statusKiB("VmHWM") minus that value, whatever
// peak came before it.
inline qint64 resetPeakResidentKiB() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKiB("VmRSS");
}

} // namespace skyvane::test
