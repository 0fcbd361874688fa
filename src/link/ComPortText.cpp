/*
 * Puts port facts into the words the window shows. comPortToolTip builds a COM number's tooltip
 * from a ComPortTarget: either a count of the ports present, or the device followed by
 * portDetails. portDetails begins with portKindText and writes each known fact about the port on a
 * line of its own.
 */
#include "link/ComPortText.h"

namespace ardenza {
namespace {

QString hex4(quint16 value)
{
    // Four lowercase hex digits, zero-padded on the left: 0x403 gives "0403".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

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
    // Uart leaves the switch, so it shares the closing return with any value outside the named
    // kinds.
    case SerialPortKind::Uart:
        break;
    }
    return QStringLiteral("serial port of this machine");
}

QStringList portDetails(const SerialPortDescription& port)
{
    QStringList lines{portKindText(port.kind)};
    QStringList made;
    // Description and maker share one line, each text at most once: equal texts give one entry,
    // and empty ones are left out.
    for (const QString& part : {port.description, port.manufacturer})
        if (!part.isEmpty() && !made.contains(part))
            made.append(part);
    if (!made.isEmpty())
        lines.append(made.join(QStringLiteral(", ")));
    // Only a known pair gives a VID:PID line; one id alone gives none.
    if (port.vendorId && port.productId)
        lines.append(QStringLiteral("VID:PID %1:%2").arg(hex4(*port.vendorId), hex4(*port.productId)));
    if (!port.serialNumber.isEmpty())
        lines.append(QStringLiteral("serial number %1").arg(port.serialNumber));
    if (!port.byPathName.isEmpty())
        lines.append(QStringLiteral("by-path: %1").arg(port.byPathName));
    if (!port.byIdName.isEmpty())
        lines.append(QStringLiteral("by-id: %1").arg(port.byIdName));
    return lines;
}

QString comPortToolTip(const ComPortTarget& target)
{
    // Only the count is left to tell, e.g. "No device: 2 serial ports are present".
    if (target.device.isEmpty())
        return QStringLiteral("No device: %1").arg(presentPortsText(target.presentCount));
    QStringList lines{target.device};
    // The note goes on the device's own line, the first one.
    if (target.fromEnvironment)
        lines.front() += QStringLiteral(" (set by %1)").arg(comEnvironmentName(target.portNumber));
    if (target.port)
        lines += portDetails(*target.port);
    return lines.join(QLatin1Char('\n'));
}

} // namespace ardenza
