/*
 * Turns the text of one -p into a device path and what the system knows of its USB adapter.
 * resolve first rejects texts that can name no port, then tries, in order, the usb: form, COM<n>,
 * any text with a slash, and last a bare name. The port survey runs at most once per resolver, on
 * first need, and every later lookup shares it. resolveAll turns usage problems into a failure of
 * the whole command and missing devices into NotPresent reports.
 */
#include "cli/PortResolver.h"

#include "cli/Output.h"
#include "wording/PortWords.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ardenza::cli {
namespace {

ResolvedPort notFound(const QString& problem)
{
    return {.failure = ExitCode::Unavailable, .problem = problem};
}

ResolvedPort badUsage(const QString& problem)
{
    return {.failure = ExitCode::Usage, .problem = problem};
}

// Why the text can name no port whatever is plugged in; nothing when it may.
// An unset variable leaves such texts: -p "$PORT", -p "COM$N".
std::optional<QString> unnameable(const QString& given)
{
    static const QString forms = QStringLiteral(
        "name a device path, COM<n>, a /dev/serial/by-id or by-path name, or usb:VID:PID[:SERIAL]");
    // Checked before the trim test, so "  " is reported as blank rather than as having blanks
    // around it.
    if (given.trimmed().isEmpty())
        return QStringLiteral("port \"%1\" is blank: %2").arg(given, forms);
    if (given.trimmed() != given)
        return QStringLiteral("port \"%1\" has blanks around its name: write it without them").arg(given);
    const QList<uint> characters = given.toUcs4();
    if (std::any_of(characters.begin(), characters.end(), altersDisplay))
        return QStringLiteral("port \"%1\" holds a control or format character: %2").arg(given, forms);
    // Matches "COM" and "COM " in any letter case, which is what "COM$N" leaves when N is unset.
    static const QRegularExpression comWithoutNumber(QStringLiteral("^COM ?$"),
                                                     QRegularExpression::CaseInsensitiveOption);
    if (comWithoutNumber.match(given).hasMatch())
        return QStringLiteral("port \"%1\" lacks its number: write COM<n>, such as COM1").arg(given);
    return std::nullopt;
}

// "/dev/ttyUSB0 (serial A10K1234)", one for each device.
QString candidates(const QList<link::SerialPortDescription>& ports)
{
    QStringList named;
    for (const link::SerialPortDescription& port : ports)
        named.append(port.serialNumber.isEmpty()
                         ? QStringLiteral("%1 (no serial number)").arg(port.device)
                         : QStringLiteral("%1 (serial %2)").arg(port.device, port.serialNumber));
    return named.join(QLatin1String(", "));
}

} // namespace

PortResolver::PortResolver(link::SurveyFolders folders, link::EnvironmentLookup environment)
    : folders_(std::move(folders)), environment_(std::move(environment))
{
}

const QList<link::SerialPortDescription>& PortResolver::presentPorts() const
{
    // The survey result stays in the mutable cache, so a port plugged in later is not seen by this
    // resolver.
    if (!present_)
        present_ = link::surveySerialPorts(folders_);
    return *present_;
}

ResolvedPort PortResolver::found(const QString& path) const
{
    const QString device = canonicalPath(path);
    return {.device = device, .usb = usbIdentity(device)};
}

ResolvedPort PortResolver::byUsbIdentity(const QString& given) const
{
    // Vendor and product are four hex digits each; the serial, when given, is everything after the
    // third colon and is compared exactly, letter case included.
    static const QRegularExpression form(QStringLiteral("^usb:([0-9a-fA-F]{4}):([0-9a-fA-F]{4})(?::(.+))?$"));
    const QRegularExpressionMatch match = form.match(given);
    if (!match.hasMatch())
        return badUsage(
            QStringLiteral("%1: write usb:VID:PID[:SERIAL] with four hex digits each").arg(given));
    const bool serialGiven = match.hasCaptured(3);
    QList<link::SerialPortDescription> matching;
    for (const link::SerialPortDescription& port : presentPorts())
        if (port.vendorId && wording::usbIdText(port.vendorId) == match.captured(1).toLower() &&
            port.productId && wording::usbIdText(port.productId) == match.captured(2).toLower() &&
            (!serialGiven || port.serialNumber == match.captured(3)))
            matching.append(port);
    if (matching.isEmpty())
        return notFound(QStringLiteral("%1: no serial port with this USB identity is present").arg(given));
    // Two identical adapters matched without a serial in the text, for example, get the advice to
    // add the serial number; when the serial is given already, only the by-path name can still
    // tell them apart.
    if (matching.size() > 1)
        return badUsage(QStringLiteral("%1 matches %2 ports, %3: %4")
                            .arg(given)
                            .arg(matching.size())
                            .arg(candidates(matching),
                                 serialGiven ? QStringLiteral("they share the serial number, so name each by "
                                                              "its /dev/serial/by-path name")
                                             : QStringLiteral("add the serial number")));
    return found(matching.first().device);
}

ResolvedPort PortResolver::byComNumber(const QString& given, int number) const
{
    // The present ports are handed over as a callable, so the survey runs only if comDevicePath
    // asks for them.
    const QString path = link::comDevicePath(
        number, [this] { return presentPorts(); }, environment_);
    if (path.isEmpty())
        return notFound(QStringLiteral("%1 names no device").arg(given));
    return found(path);
}

// A bare name: a /dev/serial/by-id or by-path name, or a device in /dev,
// each as it is spelt there.
ResolvedPort PortResolver::byName(const QString& given) const
{
    // Exact, case-sensitive comparison with each port's by-id and by-path names; the first port
    // that matches wins.
    for (const link::SerialPortDescription& port : presentPorts())
        if (given == port.byIdName || given == port.byPathName)
            return found(port.device);
    // Failing those, a node of that name in the devices folder is taken if it exists.
    const QString node = folders_.devices + QLatin1Char('/') + given;
    if (QFileInfo::exists(node))
        return found(node);
    return notFound(
        QStringLiteral("no port named %1 in /dev/serial/by-id, /dev/serial/by-path or /dev").arg(given));
}

ResolvedPort PortResolver::resolve(const QString& given) const
{
    if (const std::optional<QString> problem = unnameable(given))
        return badUsage(*problem);
    if (given.startsWith(QLatin1String("usb:"), Qt::CaseInsensitive))
        return byUsbIdentity(given);
    static const QRegularExpression comForm(QStringLiteral("^COM ?([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch com = comForm.match(given); com.hasMatch())
        return byComNumber(given, com.captured(1).toInt());
    // Any text with a slash is taken as a path as it stands, without checking that it exists.
    if (given.contains(QLatin1Char('/')))
        return found(given);
    return byName(given);
}

std::optional<station::UsbIdentity> PortResolver::usbIdentity(const QString& device) const
{
    // The device's own tty folder knows; the other ports need not be looked at.
    const std::optional<link::SerialPortDescription> port = link::surveySerialPort(device, folders_);
    // Both ids must be known; a device the survey describes without them gets no identity.
    if (port && port->vendorId && port->productId)
        return station::UsbIdentity{wording::usbIdText(port->vendorId), wording::usbIdText(port->productId),
                                    port->serialNumber, port->description, port->manufacturer};
    return std::nullopt;
}

Outcome<QList<station::PortReport>> PortResolver::resolveAll(const QStringList& given, qint32 lineSpeed) const
{
    QList<station::PortReport> reports;
    QStringList devices;
    for (const QString& name : given) {
        const ResolvedPort resolved = resolve(name);
        if (resolved.failure == ExitCode::Usage) {
            printError(resolved.problem);
            return ExitCode::Usage;
        }
        // Duplicates are found by resolved device, so COM1 and the path it maps to count as one;
        // names that resolve to no device are never compared.
        if (!resolved.device.isEmpty() && devices.contains(resolved.device)) {
            printError(QStringLiteral("%1 names %2, which is given already").arg(name, resolved.device));
            return ExitCode::Usage;
        }
        devices.append(resolved.device);
        station::PortReport report{
            .port = name, .device = resolved.device, .usb = resolved.usb, .lineSpeed = lineSpeed};
        // A name that matched nothing still gets a report, marked NotPresent with the reason, so
        // the other ports can go ahead.
        if (resolved.failure != ExitCode::Success) {
            report.status = station::PortStatus::NotPresent;
            report.message = resolved.problem;
        }
        reports.append(report);
    }
    return reports;
}

} // namespace ardenza::cli
