/*
 * Builds the list of serial ports. It starts with every present port in the order comPortOrder
 * gives. It then goes through each COM number from 1 to ComPortCount and attaches that number to
 * the port its target names, adding a bare entry for an existing device the survey missed. Finally
 * it scans the holders of each port. text and json render the same list as an aligned table and as
 * a JSON array.
 */
#include "cli/PortListing.h"

#include "cli/Output.h"
#include "link/ComPortNames.h"
#include "link/SerialPortSurvey.h"
#include "wording/PortWords.h"

#include <QFileInfo>
#include <QJsonObject>

namespace ardenza::cli {
namespace {

// Empty strings become JSON null, so scripts can test whether a field is absent rather than
// compare against "".
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QList<ListedPort> PortListing::ports()
{
    const QList<link::SerialPortDescription> present = link::comPortOrder(link::presentSerialPorts());
    QList<ListedPort> ports;
    for (const link::SerialPortDescription& port : present)
        ports.append({port});
    // A target may carry a surveyed port or only a path. A bare path is canonicalised so that a
    // link matches the surveyed device's name. A number whose device is neither surveyed nor
    // present on disk is dropped. Several numbers may land on one port.
    for (int number = 1; number <= registers::ComPortCount; ++number) {
        const link::ComPortTarget target = link::comPortTarget(number, present, link::processEnvironment);
        if (target.device.isEmpty())
            continue;
        const QString device = target.port ? target.port->device : canonicalPath(target.device);
        auto known = std::find_if(ports.begin(), ports.end(),
                                  [&](const ListedPort& p) { return p.port.device == device; });
        // insert returns an iterator to the new element, so the number below is appended to that
        // entry.
        if (known == ports.end() && QFileInfo::exists(device))
            known = ports.insert(ports.end(), {link::SerialPortDescription{.device = device}});
        if (known != ports.end())
            known->comNumbers.append(number);
    }
    // Holders are looked up last, so the bare entries added above get them too.
    for (ListedPort& port : ports)
        port.holders = portHolders(port.port.device);
    return ports;
}

QString PortListing::text(const QList<ListedPort>& ports)
{
    // An empty list prints the wording module's text instead of a table that has only a header.
    if (ports.isEmpty())
        return wording::presentPortsText(0) + QLatin1Char('\n');
    QList<QStringList> rows{{QStringLiteral("COM"), QStringLiteral("device"), QStringLiteral("by-path"),
                             QStringLiteral("by-id"), QStringLiteral("description"),
                             QStringLiteral("VID:PID"), QStringLiteral("serial"), QStringLiteral("driver"),
                             QStringLiteral("latency"), QStringLiteral("busy")}};
    // Missing values print as "-", so no cell is blank in the table.
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    for (const ListedPort& surveyed : ports) {
        const link::SerialPortDescription& port = surveyed.port;
        QStringList numbers;
        for (int number : surveyed.comNumbers)
            numbers.append(registers::comPortToken(number));
        QStringList holders;
        for (const PortHolder& holder : surveyed.holders)
            if (holder.blocking)
                holders.append(QStringLiteral("%1 (%2)").arg(holder.program).arg(holder.pid));
        rows.append({orDash(numbers.join(QLatin1Char(','))), port.device, orDash(port.byPathName),
                     orDash(port.byIdName), orDash(port.description),
                     port.vendorId ? wording::usbIdText(port.vendorId) + QLatin1Char(':') +
                                         wording::usbIdText(port.productId)
                                   : QStringLiteral("-"),
                     orDash(port.serialNumber), orDash(port.timing.driver),
                     port.timing.latencyTimerMs ? QStringLiteral("%1 ms").arg(*port.timing.latencyTimerMs)
                                                : QStringLiteral("-"),
                     holders.isEmpty() ? QStringLiteral("no") : holders.join(QLatin1String(", "))});
    }
    return alignedTable(rows);
}

QJsonArray PortListing::json(const QList<ListedPort>& ports)
{
    QJsonArray array;
    for (const ListedPort& surveyed : ports) {
        const link::SerialPortDescription& port = surveyed.port;
        QJsonArray numbers;
        for (int number : surveyed.comNumbers)
            numbers.append(number);
        QJsonArray holders;
        for (const PortHolder& holder : surveyed.holders)
            holders.append(QJsonObject{{QStringLiteral("pid"), holder.pid},
                                       {QStringLiteral("program"), holder.program},
                                       {QStringLiteral("how"), holder.how},
                                       {QStringLiteral("blocking"), holder.blocking}});
        // Unlike the table, the JSON lists every holder with its blocking flag. busy comes from
        // isBusy over all the holders. vid and pid become null when usbIdText returns an empty
        // string.
        array.append(QJsonObject{
            {QStringLiteral("device"), port.device},
            {QStringLiteral("com"), numbers},
            {QStringLiteral("by_path"), textOrNull(port.byPathName)},
            {QStringLiteral("by_id"), textOrNull(port.byIdName)},
            {QStringLiteral("kind"), wording::portKindText(port.kind)},
            {QStringLiteral("description"), textOrNull(port.description)},
            {QStringLiteral("manufacturer"), textOrNull(port.manufacturer)},
            {QStringLiteral("vid"), textOrNull(wording::usbIdText(port.vendorId))},
            {QStringLiteral("pid"), textOrNull(wording::usbIdText(port.productId))},
            {QStringLiteral("serial"), textOrNull(port.serialNumber)},
            {QStringLiteral("driver"), textOrNull(port.timing.driver)},
            {QStringLiteral("latency_timer_ms"), port.timing.latencyTimerMs
                                                     ? QJsonValue(*port.timing.latencyTimerMs)
                                                     : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("busy"), isBusy(surveyed.holders)},
            {QStringLiteral("holders"), holders},
        });
    }
    return array;
}

} // namespace ardenza::cli
