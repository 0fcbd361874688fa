/*
 * Turns a failed port opening into a cause and a line of text a user can act on. openFailureCause
 * reads Qt's error code and, where that is ambiguous or absent, the device's own file status.
 * openFailureReason words the cause, falling back on the system's text, and openFailureText and
 * removedPortText build the full lines from it.
 */
#include "link/OpenFailureText.h"

#include "link/ComPortText.h"
#include "link/SerialPortSurvey.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ardenza {

OpenFailureCause openFailureCause(const OpenFailure& failure)
{
    switch (failure.error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailureCause::NoDevice;
    case QSerialPort::PermissionError:
        // If the permission bits allow reading and writing, the refusal came from somewhere else,
        // and it is taken as a lock held by another program.
        if (::access(failure.device.toLocal8Bit().constData(), R_OK | W_OK) != 0)
            return OpenFailureCause::PermissionDenied;
        return OpenFailureCause::InUse;
    case QSerialPort::UnsupportedOperationError:
        return OpenFailureCause::NotSerialDevice;
    default:
        break;
    }
    // A folder fails with the system's own words; it is no serial device either.
    struct stat status {};
    // A path that exists but is no character device, such as a folder or a regular file, cannot be
    // a serial port. A failed stat leaves the cause as Other.
    if (::stat(failure.device.toLocal8Bit().constData(), &status) == 0 && !S_ISCHR(status.st_mode))
        return OpenFailureCause::NotSerialDevice;
    return OpenFailureCause::Other;
}

QString openFailureReason(const OpenFailure& failure)
{
    switch (openFailureCause(failure)) {
    case OpenFailureCause::NoDevice:
        return QStringLiteral("no such device");
    case OpenFailureCause::PermissionDenied:
        return QStringLiteral("permission denied (is the user in the dialout group?)");
    case OpenFailureCause::InUse:
        return QStringLiteral("in use by another program");
    case OpenFailureCause::NotSerialDevice:
        return QStringLiteral("not a serial device");
    case OpenFailureCause::Other:
        break;
    }
    return failure.systemText;
}

QString openFailureText(const QString& portName, const OpenFailure& failure)
{
    // Nothing was there to open: tell how many ports there are to choose from.
    if (failure.device.isEmpty())
        return QStringLiteral("%1 names no device: %2.")
            .arg(portName, presentPortsText(int(presentSerialPorts().size())));
    return QStringLiteral("%1 (%2): %3.").arg(portName, failure.device, openFailureReason(failure));
}

QString removedPortText(const QString& portName, const SerialPortDescription& port)
{
    QStringList where;
    // Without a by-path link, only the old node is named, e.g. "(was /dev/ttyUSB0)".
    if (!port.byPathName.isEmpty())
        where.append(QStringLiteral("by-path: %1").arg(port.byPathName));
    where.append(QStringLiteral("was %1").arg(port.device));
    return QStringLiteral("The %1 of %2 was removed (%3). Opening the COM port list numbers the ports present now.")
        .arg(isAdapter(port.kind) ? QStringLiteral("adapter") : QStringLiteral("port"), portName,
             where.join(QStringLiteral(", ")));
}

} // namespace ardenza
