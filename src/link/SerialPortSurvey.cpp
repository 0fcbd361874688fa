/*
 * Lists the machine's serial ports by reading the sysfs tty folders and the /dev/serial link
 * folders, without opening any device. surveySerialPorts passes each tty entry through
 * describeTty. describeTty drops entries with no device behind them and UARTs of type 0, then adds
 * the link names and, for adapters, the USB device's identity and timing. presentSerialPorts keeps
 * one CachedSurvey for the whole program, and it surveys again only when serialPortFingerprint
 * changes.
 */
#include "link/SerialPortSurvey.h"

#include "link/AdapterLatency.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ardenza::link {
namespace {

// With System, device files and other special entries are listed too, not only files and folders.
constexpr QDir::Filters AnyEntry = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;

QString subfolder(const QString& folder, const char* name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

QString attribute(const QString& folder, const char* name)
{
    QFile file(subfolder(folder, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // sysfs attributes end in a newline, which trimming removes; a missing or unreadable attribute
    // gives an empty string.
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString subsystemOf(const QString& folder)
{
    // The subsystem entry is a link to the bus or class folder, so the last name of its target is
    // the subsystem, e.g. usb-serial.
    return QFileInfo(QFileInfo(subfolder(folder, "subsystem")).symLinkTarget()).fileName();
}

// The USB device that an adapter's tty belongs to: the nearest folder from
// the tty's device up that has a vendor id, without leaving the USB bus
// (a usb-serial port sits below its interface, a CDC-ACM tty is one).
QString usbDeviceFolder(const QString& ttyFolder)
{
    QString folder = QFileInfo(subfolder(ttyFolder, "device")).canonicalFilePath();
    while (!folder.isEmpty() && !QFileInfo::exists(subfolder(folder, "idVendor"))) {
        const QString parent = QFileInfo(folder).path();
        // The walk gives up at the filesystem root, or as soon as the parent is not on the usb
        // bus, so a folder outside USB is never taken.
        if (parent == folder || subsystemOf(parent) != QLatin1String("usb"))
            return {};
        folder = parent;
    }
    return folder;
}

std::optional<quint16> hexAttribute(const QString& folder, const char* name)
{
    bool ok = false;
    // The text is read in base 16 with no prefix: "0403" gives 0x0403. Text that is not hex, or
    // that exceeds 16 bits, gives nothing.
    const uint value = attribute(folder, name).toUInt(&ok, 16);
    if (!ok || value > 0xffff)
        return std::nullopt;
    return quint16(value);
}

void addUsbIdentity(SerialPortDescription& port, const QString& usbDevice)
{
    if (usbDevice.isEmpty())
        return;
    port.description = attribute(usbDevice, "product");
    port.manufacturer = attribute(usbDevice, "manufacturer");
    port.serialNumber = attribute(usbDevice, "serial");
    port.vendorId = hexAttribute(usbDevice, "idVendor");
    port.productId = hexAttribute(usbDevice, "idProduct");
}

// What the links lead to: the node itself, or what a test's node stands for.
QString linkedDevice(const QString& node)
{
    const QString canonical = QFileInfo(node).canonicalFilePath();
    // A path that does not exist has no canonical form, so it is used as it stands.
    return canonical.isEmpty() ? node : canonical;
}

struct SerialLinks {
    explicit SerialLinks(const QString& folder)
        : byPath(serialLinkNames(subfolder(folder, "by-path"))),
          byId(serialLinkNames(subfolder(folder, "by-id")))
    {
    }
    QHash<QString, QString> byPath;
    QHash<QString, QString> byId;
};

// The tty of that name as the survey counts it, or nothing.
std::optional<SerialPortDescription> describeTty(const SurveyFolders& folders, const QString& name,
                                                 const SerialLinks& links)
{
    const QString tty = folders.ttyClass + QLatin1Char('/') + name;
    // Virtual consoles, ptmx and their kin have no device behind them.
    if (!QFileInfo::exists(subfolder(tty, "device")))
        return std::nullopt;
    const SerialPortKind kind = ttyKind(tty);
    if (kind == SerialPortKind::Uart && attribute(tty, "type") == QLatin1String("0"))
        return std::nullopt;
    SerialPortDescription port{.device = folders.devices + QLatin1Char('/') + name, .kind = kind};
    // The link tables are keyed by canonical paths, so the node is resolved the same way before
    // the lookups.
    const QString linked = linkedDevice(port.device);
    port.byPathName = links.byPath.value(linked);
    port.byIdName = links.byId.value(linked);
    if (isAdapter(kind)) {
        addUsbIdentity(port, usbDeviceFolder(tty));
        port.timing = adapterTiming(tty);
    }
    return port;
}

} // namespace

QList<SerialPortDescription> surveySerialPorts(const SurveyFolders& folders)
{
    const SerialLinks links(folders.serialLinks);
    QList<SerialPortDescription> ports;
    for (const QString& name : QDir(folders.ttyClass).entryList(AnyEntry, QDir::Name))
        if (const std::optional<SerialPortDescription> port = describeTty(folders, name, links))
            ports.append(*port);
    return ports;
}

std::optional<SerialPortDescription> surveySerialPort(const QString& device, const SurveyFolders& folders)
{
    const QFileInfo node(device);
    if (node.path() != folders.devices)
        return std::nullopt;
    // Only a node directly in folders.devices is accepted, e.g. /dev/ttyUSB0 but not a /dev/serial
    // link. The link folders are read afresh for this one port.
    return describeTty(folders, node.fileName(), SerialLinks(folders.serialLinks));
}

QList<SerialPortDescription> presentSerialPorts()
{
    // A function-local static is built once, on the first call, even when several threads call at
    // once.
    static CachedSurvey survey(
        [] { return serialPortFingerprint(QLatin1String(TtyClassFolder), QLatin1String(SerialLinkFolder)); },
        [] { return surveySerialPorts(); });
    return survey.ports();
}

QString ttyFolderOf(const QString& device, const QString& ttyClass)
{
    return ttyClass + QLatin1Char('/') + QFileInfo(device).fileName();
}

SerialPortKind ttyKind(const QString& ttyFolder)
{
    // The bus of the device behind the tty: a usb-serial driver's port, or
    // a USB interface that is itself the tty (CDC-ACM and its kin).
    const QString subsystem = subsystemOf(subfolder(ttyFolder, "device"));
    if (subsystem == QLatin1String("usb-serial"))
        return SerialPortKind::UsbSerial;
    if (subsystem == QLatin1String("usb"))
        return SerialPortKind::CdcAcm;
    return SerialPortKind::Uart;
}

QHash<QString, QString> serialLinkNames(const QString& folder)
{
    QHash<QString, QString> names;
    for (const QFileInfo& link : QDir(folder).entryInfoList(AnyEntry)) {
        const QString device = link.canonicalFilePath();
        // A link whose target does not exist is skipped. Two links to the same device leave only
        // one of their names.
        if (!device.isEmpty())
            names.insert(device, link.fileName());
    }
    return names;
}

QString serialPortFingerprint(const QString& ttyClassFolder, const QString& serialLinkFolder)
{
    QStringList parts = QDir(ttyClassFolder).entryList(AnyEntry);
    for (const char* kind : {"by-path", "by-id"}) {
        const QHash<QString, QString> names = serialLinkNames(subfolder(serialLinkFolder, kind));
        for (auto link = names.begin(); link != names.end(); ++link)
            parts.append(QStringLiteral("%1 %2 -> %3").arg(QLatin1String(kind), link.value(), link.key()));
    }
    parts.sort(); // a hash has no order of its own
    return parts.join(QLatin1Char('\n'));
}

CachedSurvey::CachedSurvey(std::function<QString()> fingerprint,
                           std::function<QList<SerialPortDescription>()> survey)
    : fingerprint_(std::move(fingerprint)), survey_(std::move(survey))
{
}

QList<SerialPortDescription> CachedSurvey::ports()
{
    // The fingerprint is taken before the lock, so its folder reads do not hold up other threads;
    // the survey itself runs under the lock.
    const QString now = fingerprint_();
    const QMutexLocker lock(&mutex_);
    // surveyedAt_ starts empty, so the first call always surveys.
    if (surveyedAt_ != now) {
        ports_ = survey_();
        surveyedAt_ = now;
    }
    return ports_;
}

} // namespace ardenza::link
