/*
 * Finds the other processes that use a serial device with two scans: lock files first, then the
 * open file descriptors under /proc. Both scans skip this process and any pid already listed, so
 * each pid appears once. portHolders canonicalises the path first, so the lock name and the fd
 * targets are compared against the resolved device. Holders found by a lock are always marked
 * blocking. Holders found by an open descriptor are marked blocking only for the programs that
 * talksOnTheLine names.
 */
#include "cli/PortHolders.h"

#include "cli/Output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ardenza::cli {
namespace {

// Returns an empty name when comm cannot be read, e.g. when the process has exited or may not be
// looked into.
QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool isListed(const QList<PortHolder>& holders, qint64 pid)
{
    return std::any_of(holders.begin(), holders.end(),
                       [pid](const PortHolder& holder) { return holder.pid == pid; });
}

// Programs that open serial ports of their own accord and send on them.
bool talksOnTheLine(const QString& program)
{
    return program == QLatin1String("ModemManager") || program == QLatin1String("brltty");
}

bool isRunning(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Qt names the lock after the device below /dev, with '/' turned into '_'.
QString lockFileName(const QString& device)
{
    // For example, /dev/ttyUSB0 gives LCK..ttyUSB0, and /dev/serial/x gives LCK..serial_x.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    return QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

void addLockHolders(const QString& device, qint64 self, QList<PortHolder>& holders)
{
    // Both folders are tried. A pid already found through the first folder is not added again
    // through the second.
    for (const char* folder : {"/var/lock", "/run/lock"}) {
        QFile lock(QString::fromLatin1(folder) + QLatin1Char('/') + lockFileName(device));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // Qt writes the pid on the first line; UUCP-style locks hold it as ten characters.
        const qint64 pid = QString::fromLatin1(lock.readLine()).trimmed().toLongLong();
        if (pid != self && isRunning(pid) && !isListed(holders, pid))
            holders.append(
                {pid, programOf(pid), QStringLiteral("holds the lock file ") + lock.fileName(), true});
    }
}

QList<qint64> processes()
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            pids.append(pid);
    }
    return pids;
}

void addOpenHolders(const QString& device, qint64 self, QList<PortHolder>& holders)
{
    for (const qint64 pid : processes()) {
        if (pid == self || isListed(holders, pid))
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            // fd links show the resolved path, so comparing them with the canonical path matches a
            // device that was opened through a link. Processes whose fd folder cannot be read list
            // nothing and are passed over.
            if (fd.symLinkTarget() != device)
                continue;
            const QString program = programOf(pid);
            holders.append({pid, program, QStringLiteral("has it open"), talksOnTheLine(program)});
            // One entry per process, however many descriptors it holds on the device.
            break;
        }
    }
}

} // namespace

QList<PortHolder> portHolders(const QString& device)
{
    const QString path = canonicalPath(device);
    const qint64 self = QCoreApplication::applicationPid();
    QList<PortHolder> holders;
    addLockHolders(path, self, holders);
    addOpenHolders(path, self, holders);
    return holders;
}

QString holdersText(const QList<PortHolder>& holders)
{
    QStringList texts;
    for (const PortHolder& holder : holders)
        texts.append(QStringLiteral("%1 (pid %2) %3").arg(holder.program).arg(holder.pid).arg(holder.how));
    return texts.join(QLatin1String("; "));
}

bool isBusy(const QList<PortHolder>& holders)
{
    return std::any_of(holders.begin(), holders.end(),
                       [](const PortHolder& holder) { return holder.blocking; });
}

// Reads comm for every pid and compares names exactly, so a process whose comm cannot be read
// never matches.
bool isProgramRunning(const QString& program)
{
    const QList<qint64> pids = processes();
    return std::any_of(pids.begin(), pids.end(),
                       [&program](qint64 pid) { return programOf(pid) == program; });
}

} // namespace ardenza::cli
