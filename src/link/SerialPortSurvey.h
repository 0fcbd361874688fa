#pragma once

#include "link/SerialPortDescription.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <functional>

// Which serial ports the machine has at this moment, and what it knows of them.
namespace ardenza {

inline constexpr char TtyClassFolder[] = "/sys/class/tty";
inline constexpr char SerialLinkFolder[] = "/dev/serial";

// The ports present now: those QSerialPortInfo reports (it leaves out the
// ttyS nodes without hardware), with their /dev/serial names. Safe from any thread.
QList<SerialPortDescription> presentSerialPorts();

// What the tty's sysfs folder (e.g. /sys/class/tty/ttyUSB0) says about its kind.
SerialPortKind ttyKind(const QString& ttyFolder);

// The names of the links in folder, by the device each one leads to.
QHash<QString, QString> serialLinkNames(const QString& folder);

// Changes whenever a tty device or a /dev/serial link comes, goes or leads elsewhere.
QString serialPortFingerprint(const QString& ttyClassFolder, const QString& serialLinkFolder);

// Keeps the latest survey while the fingerprint stays the same: QSerialPortInfo
// reads thousands of sysfs files (several milliseconds), the fingerprint a few folders.
class CachedSurvey {
public:
    CachedSurvey(std::function<QString()> fingerprint, std::function<QList<SerialPortDescription>()> survey);

    QList<SerialPortDescription> ports();

private:
    std::function<QString()> fingerprint_;
    std::function<QList<SerialPortDescription>()> survey_;
    QMutex mutex_;
    std::optional<QString> surveyedAt_;
    QList<SerialPortDescription> ports_;
};

} // namespace ardenza
