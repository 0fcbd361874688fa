#include "OpenFailureText.h"

#include <unistd.h>

namespace ardenza {
namespace {

QString reason(const QString& device, QSerialPort::SerialPortError error, const QString& systemText)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("no such device");
    case QSerialPort::PermissionError:
        // Qt reports both a refused device and a lock held by someone else this way.
        if (::access(device.toLocal8Bit().constData(), R_OK | W_OK) != 0)
            return QStringLiteral("permission denied (is the user in the dialout group?)");
        return QStringLiteral("in use by another program");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("not a serial device");
    default:
        return systemText;
    }
}

} // namespace

QString openFailureText(int portNumber, const QString& device, QSerialPort::SerialPortError error,
                        const QString& systemText)
{
    if (device.isEmpty())
        return QStringLiteral("COM %1 names no device.").arg(portNumber);
    return QStringLiteral("COM %1 (%2): %3.").arg(portNumber).arg(device, reason(device, error, systemText));
}

} // namespace ardenza
