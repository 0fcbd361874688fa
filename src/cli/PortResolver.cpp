#include "PortResolver.h"

#include "ComPortNames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

namespace ardenza::cli {
namespace {

// A link such as /dev/serial/by-id/... is opened as the device it points to,
// so the lock file is the one every other program takes for it.
QString devicePath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString hex4(quint16 number)
{
    return QStringLiteral("%1").arg(number, 4, 16, QLatin1Char('0'));
}

ResolvedPort notFound(const QString& problem)
{
    return {.failure = ExitCode::Unavailable, .problem = problem};
}

ResolvedPort byUsbIdentity(const QString& spec)
{
    static const QRegularExpression form(QStringLiteral("^usb:([0-9a-fA-F]{4}):([0-9a-fA-F]{4})(?::(.+))?$"));
    const QRegularExpressionMatch match = form.match(spec);
    if (!match.hasMatch())
        return {.failure = ExitCode::Usage,
                .problem = QStringLiteral("%1: write usb:VID:PID[:SERIAL] with four hex digits each").arg(spec)};
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.hasVendorIdentifier() && hex4(info.vendorIdentifier()) == match.captured(1).toLower() &&
            info.hasProductIdentifier() && hex4(info.productIdentifier()) == match.captured(2).toLower() &&
            (!match.hasCaptured(3) || info.serialNumber() == match.captured(3)))
            devices.append(info.systemLocation());
    if (devices.isEmpty())
        return notFound(QStringLiteral("%1: no serial port with this USB identity is present").arg(spec));
    if (devices.size() > 1)
        return {.failure = ExitCode::Usage,
                .problem = QStringLiteral("%1 matches %2 ports (%3): add the serial number")
                               .arg(spec)
                               .arg(devices.size())
                               .arg(devices.join(QLatin1String(", ")))};
    return {.device = devices.first(), .usb = PortResolver::usbIdentity(devices.first())};
}

} // namespace

ResolvedPort PortResolver::resolve(const QString& spec)
{
    if (spec.startsWith(QLatin1String("usb:"), Qt::CaseInsensitive))
        return byUsbIdentity(spec);
    static const QRegularExpression comForm(QStringLiteral("^COM ?([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString path;
    if (const QRegularExpressionMatch com = comForm.match(spec); com.hasMatch()) {
        path = comDevicePath(com.captured(1).toInt());
        if (path.isEmpty())
            return notFound(QStringLiteral("%1 names no device").arg(spec));
    } else if (spec.contains(QLatin1Char('/'))) {
        path = spec;
    } else {
        for (const char* folder : {"/dev/serial/by-id/", "/dev/serial/by-path/", "/dev/"})
            if (QFileInfo::exists(QLatin1String(folder) + spec)) {
                path = QLatin1String(folder) + spec;
                break;
            }
        if (path.isEmpty())
            return notFound(
                QStringLiteral("no port named %1 in /dev/serial/by-id, /dev/serial/by-path or /dev").arg(spec));
    }
    const QString device = devicePath(path);
    return {.device = device, .usb = usbIdentity(device)};
}

std::optional<UsbIdentity> PortResolver::usbIdentity(const QString& device)
{
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.systemLocation() == device && info.hasVendorIdentifier() && info.hasProductIdentifier())
            return UsbIdentity{hex4(info.vendorIdentifier()), hex4(info.productIdentifier()), info.serialNumber(),
                               info.description(), info.manufacturer()};
    return std::nullopt;
}

} // namespace ardenza::cli
