/*
 * Puts ports and failed openings into fixed English wording; each function maps one value to a
 * string and holds no state.
 */
#include "wording/PortWords.h"

namespace ardenza::wording {

QString usbIdText(std::optional<quint16> id)
{
    // Pads to four lower-case hex digits, so 0x403 gives "0403"; with no id the result is an empty
    // string.
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

QString presentPortsText(int count)
{
    if (count == 0)
        return QStringLiteral("no serial port is present");
    if (count == 1)
        return QStringLiteral("1 serial port is present");
    // Any count of two or more takes the plural wording.
    return QStringLiteral("%1 serial ports are present").arg(count);
}

QString portKindText(link::SerialPortKind kind)
{
    switch (kind) {
    case link::SerialPortKind::UsbSerial:
        return QStringLiteral("USB serial adapter");
    case link::SerialPortKind::CdcAcm:
        return QStringLiteral("USB CDC-ACM device");
    case link::SerialPortKind::Uart:
        // Uart leaves the switch and shares the closing wording, as any value outside the listed
        // cases does.
        break;
    }
    return QStringLiteral("serial port of this machine");
}

QString openFailureReason(const link::OpenFailure& failure)
{
    switch (failure.cause) {
    case link::OpenFailureCause::NoDevice:
        return QStringLiteral("no such device");
    case link::OpenFailureCause::PermissionDenied:
        return QStringLiteral("permission denied (is the user in the dialout group?)");
    case link::OpenFailureCause::InUse:
        return QStringLiteral("in use by another program");
    case link::OpenFailureCause::NotSerialDevice:
        return QStringLiteral("not a serial device");
    case link::OpenFailureCause::Other:
        // Other, like any unlisted cause, returns the system's own text unchanged.
        break;
    }
    return failure.systemText;
}

} // namespace ardenza::wording
