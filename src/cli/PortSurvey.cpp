/*
 * Gathers the serial ports present into SurveyedPort records and renders them as a table or a JSON
 * array. ports first takes every device QSerialPortInfo lists, then adds devices that a COM number
 * names and that exist although unlisted; two parallel lists keep each device with its description
 * by index. For each device it then collects the COM numbers that map to it, its link names under
 * /dev/serial, its USB identity and its holders.
 */
#include "PortSurvey.h"

#include "ComPortNames.h"
#include "PortResolver.h"
#include "ReportFormatter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSerialPortInfo>

namespace ardenza::cli {
namespace {

QString canonical(const QString& path)
{
    // A path that cannot be resolved, such as one that does not exist, is kept as given so
    // comparisons still have something to match.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

QStringList PortSurvey::linkNames(const QString& folder, const QString& device)
{
    QStringList names;
    const QDir links(folder);
    // Entries come sorted by name; a link is kept when it resolves to the device, so the device
    // must be passed in canonical form.
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (canonical(link.absoluteFilePath()) == device)
            names.append(link.fileName());
    return names;
}

QList<SurveyedPort> PortSurvey::ports()
{
    QList<SurveyedPort> ports;
    QStringList devices;
    QStringList descriptions;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        devices.append(canonical(info.systemLocation()));
        descriptions.append(info.description());
    }
    // These devices come after the listed ones, in COM order; a device already listed or added
    // under a lower number is skipped.
    for (int number = 1; number <= ComNumbers; ++number) {
        const QString device = comDevicePath(number);
        // A ttyS node the system does not list has no UART behind it.
        if (!device.isEmpty() && QFileInfo::exists(device) && !devices.contains(canonical(device)) &&
            !canonical(device).startsWith(QLatin1String("/dev/ttyS"))) {
            devices.append(canonical(device));
            descriptions.append(QString());
        }
    }
    for (qsizetype index = 0; index < devices.size(); ++index) {
        SurveyedPort port{.device = devices[index], .description = descriptions[index]};
        // One device can carry several numbers: if COM3 and COM7 both map to /dev/ttyUSB0, its
        // comNumbers are 3 and 7.
        for (int number = 1; number <= ComNumbers; ++number)
            if (canonical(comDevicePath(number)) == port.device)
                port.comNumbers.append(number);
        port.byPath = linkNames(QStringLiteral("/dev/serial/by-path"), port.device);
        port.byId = linkNames(QStringLiteral("/dev/serial/by-id"), port.device);
        port.usb = PortResolver::usbIdentity(port.device);
        port.holders = portHolders(port.device);
        ports.append(port);
    }
    return ports;
}

QString PortSurvey::text(const QList<SurveyedPort>& ports)
{
    // With no port at all the table, header included, is replaced by one sentence.
    if (ports.isEmpty())
        return QStringLiteral("no serial port is present\n");
    QList<QStringList> rows{{QStringLiteral("COM"), QStringLiteral("device"), QStringLiteral("by-path"),
                             QStringLiteral("by-id"), QStringLiteral("description"), QStringLiteral("VID:PID"),
                             QStringLiteral("serial"), QStringLiteral("busy")}};
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    for (const SurveyedPort& port : ports) {
        QStringList numbers;
        for (int number : port.comNumbers)
            numbers.append(QStringLiteral("COM%1").arg(number));
        QStringList holders;
        // Only holders that block the port are shown; a port held only by non-blocking holders
        // reads "no" in the busy column.
        for (const PortHolder& holder : port.holders)
            if (holder.blocking)
                holders.append(QStringLiteral("%1 (%2)").arg(holder.program).arg(holder.pid));
        rows.append({orDash(numbers.join(QLatin1Char(','))), port.device, orDash(port.byPath.join(QLatin1Char(' '))),
                     orDash(port.byId.join(QLatin1Char(' '))), orDash(port.description),
                     port.usb ? port.usb->vendorId + QLatin1Char(':') + port.usb->productId : QStringLiteral("-"),
                     port.usb ? orDash(port.usb->serialNumber) : QStringLiteral("-"),
                     holders.isEmpty() ? QStringLiteral("no") : holders.join(QLatin1String(", "))});
    }
    return ReportFormatter::alignedTable(rows);
}

QJsonArray PortSurvey::json(const QList<SurveyedPort>& ports)
{
    QJsonArray array;
    for (const SurveyedPort& port : ports) {
        QJsonArray numbers;
        for (int number : port.comNumbers)
            numbers.append(number);
        QJsonArray holders;
        for (const PortHolder& holder : port.holders)
            holders.append(QJsonObject{{QStringLiteral("pid"), holder.pid},
                                       {QStringLiteral("program"), holder.program},
                                       {QStringLiteral("how"), holder.how},
                                       {QStringLiteral("blocking"), holder.blocking}});
        array.append(QJsonObject{
            {QStringLiteral("device"), port.device},
            {QStringLiteral("com"), numbers},
            {QStringLiteral("by_path"), QJsonArray::fromStringList(port.byPath)},
            {QStringLiteral("by_id"), QJsonArray::fromStringList(port.byId)},
            {QStringLiteral("description"), port.description},
            {QStringLiteral("vid"), port.usb ? QJsonValue(port.usb->vendorId) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("pid"), port.usb ? QJsonValue(port.usb->productId) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("serial"), port.usb ? QJsonValue(port.usb->serialNumber) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("busy"), isBusy(port.holders)},
            {QStringLiteral("holders"), holders},
        });
    }
    return array;
}

} // namespace ardenza::cli
