#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Which other programs hold a serial device: by a lock file in /var/lock or
// /run/lock as Qt and most serial tools take one, or by having it open
// (found in /proc, so only the processes this user may look into).
namespace ardenza::cli {

struct PortHolder {
    qint64 pid = 0;
    QString program; // as /proc/<pid>/comm names it, e.g. "ModemManager"
    QString how;     // "holds the lock file /run/lock/LCK..ttyUSB0" or "has it open"
    // It keeps others out (a lock) or talks on the line itself (ModemManager,
    // brltty); a program that merely has the device open, as the module
    // emulator does with its own pty, does neither.
    bool blocking = false;
};

QList<PortHolder> portHolders(const QString& device);

// "ModemManager (pid 812) has it open", each one so, joined by "; "
QString holdersText(const QList<PortHolder>& holders);

// Whether any of them keeps others from using the port.
bool isBusy(const QList<PortHolder>& holders);

// Whether a process of that name (as /proc/<pid>/comm has it) runs.
bool isProgramRunning(const QString& program);

} // namespace ardenza::cli
