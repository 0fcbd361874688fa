#include "panels/OpenFailureDetails.h"

#include "wording/PortWords.h"

#include <QStringList>

namespace ardenza {

QString openFailureText(const ChosenPort& port, const OpenFailure& failure)
{
    // Nothing was there to open: tell how many ports there are to choose from.
    if (failure.device.isEmpty())
        return QStringLiteral("%1 names no device: %2.").arg(port.name, presentPortsText(port.presentCount));
    return QStringLiteral("%1 (%2): %3.").arg(port.name, failure.device, openFailureReason(failure));
}

QString removedPortText(const QString& portName, const SerialPortDescription& port)
{
    QStringList where;
    if (!port.byPathName.isEmpty())
        where.append(QStringLiteral("by-path: %1").arg(port.byPathName));
    where.append(QStringLiteral("was %1").arg(port.device));
    return QStringLiteral(
               "The %1 of %2 was removed (%3). Opening the COM port list numbers the ports present now.")
        .arg(isAdapter(port.kind) ? QStringLiteral("adapter") : QStringLiteral("port"), portName,
             where.join(QStringLiteral(", ")));
}

} // namespace ardenza
