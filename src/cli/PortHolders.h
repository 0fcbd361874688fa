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
};

QList<PortHolder> portHolders(const QString& device);

// Whether a process of that name (as /proc/<pid>/comm has it) runs.
bool isProgramRunning(const QString& program);

} // namespace ardenza::cli
