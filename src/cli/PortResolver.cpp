#include "cli/PortResolver.h"

#include "cli/Output.h"
#include "wording/PortWords.h"

#include "link/ComPortNames.h"
#include "link/SerialPortSurvey.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ardenza::cli {
namespace {

ResolvedPort notFound(const QString& problem)
{
    return {.failure = ExitCode::Unavailable, .problem = problem};
}

ResolvedPort found(const QString& path)
{
    const QString device = canonicalPath(path);
    return {.device = device, .usb = PortResolver::usbIdentity(device)};
}

ResolvedPort byUsbIdentity(const QString& given)
{
    static const QRegularExpression form(QStringLiteral("^usb:([0-9a-fA-F]{4}):([0-9a-fA-F]{4})(?::(.+))?$"));
    const QRegularExpressionMatch match = form.match(given);
    if (!match.hasMatch())
        return {.failure = ExitCode::Usage,
                .problem =
                    QStringLiteral("%1: write usb:VID:PID[:SERIAL] with four hex digits each").arg(given)};
    QStringList devices;
    for (const SerialPortDescription& port : presentSerialPorts())
        if (port.vendorId && usbIdText(port.vendorId) == match.captured(1).toLower() && port.productId &&
            usbIdText(port.productId) == match.captured(2).toLower() &&
            (!match.hasCaptured(3) || port.serialNumber == match.captured(3)))
            devices.append(port.device);
    if (devices.isEmpty())
        return notFound(QStringLiteral("%1: no serial port with this USB identity is present").arg(given));
    if (devices.size() > 1)
        return {.failure = ExitCode::Usage,
                .problem = QStringLiteral("%1 matches %2 ports (%3): add the serial number")
                               .arg(given)
                               .arg(devices.size())
                               .arg(devices.join(QLatin1String(", ")))};
    return found(devices.first());
}

// A bare name: a /dev/serial/by-id or by-path name, or a device below /dev.
ResolvedPort byName(const QString& given)
{
    for (const SerialPortDescription& port : presentSerialPorts())
        if (given == port.byIdName || given == port.byPathName)
            return found(port.device);
    if (QFileInfo::exists(QStringLiteral("/dev/") + given))
        return found(QStringLiteral("/dev/") + given);
    return notFound(
        QStringLiteral("no port named %1 in /dev/serial/by-id, /dev/serial/by-path or /dev").arg(given));
}

} // namespace

ResolvedPort PortResolver::resolve(const QString& given)
{
    if (given.startsWith(QLatin1String("usb:"), Qt::CaseInsensitive))
        return byUsbIdentity(given);
    static const QRegularExpression comForm(QStringLiteral("^COM ?([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch com = comForm.match(given); com.hasMatch()) {
        const QString path = comDevicePath(com.captured(1).toInt());
        if (path.isEmpty())
            return notFound(QStringLiteral("%1 names no device").arg(given));
        return found(path);
    }
    if (given.contains(QLatin1Char('/')))
        return found(given);
    return byName(given);
}

std::optional<UsbIdentity> PortResolver::usbIdentity(const QString& device)
{
    // The device's own tty folder knows; the other ports need not be looked at.
    const std::optional<SerialPortDescription> port = surveySerialPort(device);
    if (port && port->vendorId && port->productId)
        return UsbIdentity{usbIdText(port->vendorId), usbIdText(port->productId), port->serialNumber,
                           port->description, port->manufacturer};
    return std::nullopt;
}

Outcome<QList<PortReport>> PortResolver::resolveAll(const QStringList& given, qint32 lineSpeed)
{
    QList<PortReport> reports;
    QStringList devices;
    for (const QString& name : given) {
        const ResolvedPort resolved = resolve(name);
        if (resolved.failure == ExitCode::Usage) {
            printError(resolved.problem);
            return ExitCode::Usage;
        }
        if (!resolved.device.isEmpty() && devices.contains(resolved.device)) {
            printError(QStringLiteral("%1 names %2, which is given already").arg(name, resolved.device));
            return ExitCode::Usage;
        }
        devices.append(resolved.device);
        PortReport report{.port = name, .device = resolved.device, .usb = resolved.usb, .lineSpeed = lineSpeed};
        if (resolved.failure != ExitCode::Success) {
            report.status = PortStatus::NotPresent;
            report.message = resolved.problem;
        }
        reports.append(report);
    }
    return reports;
}

} // namespace ardenza::cli
