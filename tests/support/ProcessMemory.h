#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

// A process's resident memory as the kernel counts it, from /proc.
namespace ardenza::testing {

// The field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline qint64 statusKb(qint64 pid, const char* field)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)));
    const QRegularExpressionMatch found = line.match(QString::fromLatin1(status.readAll()));
    return found.hasMatch() ? found.captured(1).toLongLong() : -1;
}

// Resident now; pid 0 is this process.
inline qint64 residentKb(qint64 pid = 0)
{
    return statusKb(pid, "VmRSS");
}

// The most it was resident since it started or since resetPeakResident().
inline qint64 peakResidentKb(qint64 pid = 0)
{
    return statusKb(pid, "VmHWM");
}

// From now on the peak is counted from the present size.
inline bool resetPeakResident(qint64 pid = 0)
{
    QFile clear(pid == 0 ? QStringLiteral("/proc/self/clear_refs")
                         : QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ardenza::testing
