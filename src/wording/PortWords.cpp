#include "wording/PortWords.h"

namespace ardenza {

QString usbIdText(std::optional<quint16> id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

QString presentPortsText(int count)
{
    if (count == 0)
        return QStringLiteral("no serial port is present");
    if (count == 1)
        return QStringLiteral("1 serial port is present");
    return QStringLiteral("%1 serial ports are present").arg(count);
}

QString portKindText(SerialPortKind kind)
{
    switch (kind) {
    case SerialPortKind::UsbSerial:
        return QStringLiteral("USB serial adapter");
    case SerialPortKind::CdcAcm:
        return QStringLiteral("USB CDC-ACM device");
    case SerialPortKind::Uart:
        break;
    }
    return QStringLiteral("serial port of this machine");
}

QString openFailureReason(const OpenFailure& failure)
{
    switch (failure.cause) {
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

} // namespace ardenza
