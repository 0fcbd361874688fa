/*
 * Builds the COM port tool tip line by line. comPortToolTip leads with the device, noting when the
 * environment chose it, or gives only a "No device" line with the present-port count. portDetails
 * adds the port's kind and then one line for each detail that is known.
 */
#include "app/ComPortToolTip.h"

#include "wording/PortWords.h"

namespace ardenza::app {

QStringList portDetails(const link::SerialPortDescription& port)
{
    QStringList lines{wording::portKindText(port.kind)};
    QStringList made;
    // Description and manufacturer share one line. Empty ones are skipped, and a manufacturer
    // equal to the description is shown once.
    for (const QString& part : {port.description, port.manufacturer})
        if (!part.isEmpty() && !made.contains(part))
            made.append(part);
    if (!made.isEmpty())
        lines.append(made.join(QStringLiteral(", ")));
    // The VID:PID line appears only when both ids test true.
    if (port.vendorId && port.productId)
        lines.append(QStringLiteral("VID:PID %1:%2")
                         .arg(wording::usbIdText(port.vendorId), wording::usbIdText(port.productId)));
    if (!port.serialNumber.isEmpty())
        lines.append(QStringLiteral("serial number %1").arg(port.serialNumber));
    if (!port.byPathName.isEmpty())
        lines.append(QStringLiteral("by-path: %1").arg(port.byPathName));
    if (!port.byIdName.isEmpty())
        lines.append(QStringLiteral("by-id: %1").arg(port.byIdName));
    return lines;
}

QString comPortToolTip(const link::ComPortTarget& target)
{
    // Without a device there are no further lines.
    if (target.device.isEmpty())
        return QStringLiteral("No device: %1").arg(wording::presentPortsText(target.presentCount));
    QStringList lines{target.device};
    // The environment note goes on the device line itself, naming the variable for this port
    // number.
    if (target.fromEnvironment)
        lines.front() += QStringLiteral(" (set by %1)").arg(registers::comEnvironmentName(target.portNumber));
    if (target.port)
        lines += portDetails(*target.port);
    return lines.join(QLatin1Char('\n'));
}

} // namespace ardenza::app
