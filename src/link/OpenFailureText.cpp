#include "OpenFailureText.h"

#include "ComPortText.h"
#include "SerialPortSurvey.h"

#include <unistd.h>

namespace ardenza {

QString openFailureReason(const OpenFailure& failure)
{
    switch (failure.error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("no such device");
    case QSerialPort::PermissionError:
        // Qt reports both a refused device and a lock held by someone else this way.
        if (::access(failure.device.toLocal8Bit().constData(), R_OK | W_OK) != 0)
            return QStringLiteral("permission denied (is the user in the dialout group?)");
        return QStringLiteral("in use by another program");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("not a serial device");
    default:
        return failure.systemText;
    }
}

QString openFailureText(const QString& portName, const OpenFailure& failure)
{
    // Nothing was there to open: tell how many ports there are to choose from.
    if (failure.device.isEmpty())
        return QStringLiteral("%1 names no device: %2.")
            .arg(portName, presentPortsText(int(presentSerialPorts().size())));
    return QStringLiteral("%1 (%2): %3.").arg(portName, failure.device, openFailureReason(failure));
}

} // namespace ardenza
