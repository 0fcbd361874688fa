#include "link/SerialPortSurvey.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace ardenza {
namespace {

constexpr QDir::Filters AnyEntry = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;

QString subfolder(const QString& folder, const char* name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

QList<SerialPortDescription> surveySerialPorts()
{
    const QString links = QLatin1String(SerialLinkFolder);
    const QHash<QString, QString> byPath = serialLinkNames(subfolder(links, "by-path"));
    const QHash<QString, QString> byId = serialLinkNames(subfolder(links, "by-id"));
    QList<SerialPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString device = info.systemLocation();
        SerialPortDescription port{
            .device = device,
            .kind = ttyKind(QLatin1String(TtyClassFolder) + QLatin1Char('/') + info.portName()),
            .byPathName = byPath.value(device),
            .byIdName = byId.value(device),
            .description = info.description(),
            .manufacturer = info.manufacturer(),
            .serialNumber = info.serialNumber(),
        };
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        ports.append(port);
    }
    return ports;
}

} // namespace

QList<SerialPortDescription> presentSerialPorts()
{
    static CachedSurvey survey(
        [] { return serialPortFingerprint(QLatin1String(TtyClassFolder), QLatin1String(SerialLinkFolder)); },
        surveySerialPorts);
    return survey.ports();
}

SerialPortKind ttyKind(const QString& ttyFolder)
{
    // The bus of the device behind the tty: a usb-serial driver's port, or
    // a USB interface that is itself the tty (CDC-ACM and its kin).
    const QString subsystem =
        QFileInfo(QFileInfo(ttyFolder + QLatin1String("/device/subsystem")).symLinkTarget()).fileName();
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
    const QString now = fingerprint_();
    const QMutexLocker lock(&mutex_);
    if (surveyedAt_ != now) {
        ports_ = survey_();
        surveyedAt_ = now;
    }
    return ports_;
}

} // namespace ardenza
