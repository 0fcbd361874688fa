/*
 * Builds the detail paragraph of the "Error opening COM port" box. openFailureText covers a port
 * that did not open, and removedPortText covers a name whose port was removed.
 */
#include "panels/OpenFailureDetails.h"

#include "wording/PortWords.h"

#include <QStringList>

namespace ardenza::panels {

QString openFailureText(const ChosenPort& port, const link::OpenFailure& failure)
{
    // Nothing was there to open: tell how many ports there are to choose from.
    if (failure.device.isEmpty())
        return QStringLiteral("%1 names no device: %2.")
            .arg(port.name, wording::presentPortsText(port.presentCount));
    return QStringLiteral("%1 (%2): %3.").arg(port.name, failure.device, wording::openFailureReason(failure));
}

QString removedPortText(const QString& portName, const link::SerialPortDescription& port)
{
    // The by-path part is added only when it is known. The old device always follows, and the
    // parts are joined with ", ".
    QStringList where;
    if (!port.byPathName.isEmpty())
        where.append(QStringLiteral("by-path: %1").arg(port.byPathName));
    where.append(QStringLiteral("was %1").arg(port.device));
    return QStringLiteral(
               "The %1 of %2 was removed (%3). Opening the COM port list numbers the ports present now.")
        .arg(link::isAdapter(port.kind) ? QStringLiteral("adapter") : QStringLiteral("port"), portName,
             where.join(QStringLiteral(", ")));
}

} // namespace ardenza::panels
