#pragma once

#include <QFile>
#include <QStringList>

#include <unistd.h>

// A process's CPU time as the kernel counts it, from /proc.
namespace ardenza::testing {

// User and system time so far, in seconds; -1 when it cannot be read.
inline double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command's name in parentheses may hold blanks; the fields after it do not.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int userField = 11; // utime, the 14th field, counted from the state, the 3rd
    if (fields.size() <= userField + 1)
        return -1;
    const double ticks = double(fields[userField].toLongLong() + fields[userField + 1].toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

} // namespace ardenza::testing
