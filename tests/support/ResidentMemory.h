#pragma once

// The process's resident memory as the kernel counts it, for tests and benchmarks that bound what a
// piece of work takes.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace skyvane::test {

// A "<field>:  <n> kB" line of /proc/self/status, in KiB ("VmRSS", "VmHWM"); 0 when unreadable.
inline qint64 statusKiB(const char* field = "VmRSS") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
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
