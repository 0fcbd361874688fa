#pragma once

#include "link/SerialPortDescription.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <functional>
#include <optional>

// Which serial ports the machine has at this moment, and what it knows of them.
namespace ardenza::link {

inline constexpr char TtyClassFolder[] = "/sys/class/tty";
inline constexpr char DeviceFolder[] = "/dev";
inline constexpr char SerialLinkFolder[] = "/dev/serial";

// Where a survey looks: the machine's own folders, or a tree a test makes.
struct SurveyFolders {
    QString ttyClass = QLatin1String(TtyClassFolder);
    QString devices = QLatin1String(DeviceFolder);
    QString serialLinks = QLatin1String(SerialLinkFolder);
};

// The ports that sysfs and the /dev/serial links tell of, read without
// opening any device: opening a tty raises DTR and RTS, and its closing drops
// them. A tty counts when it has a device behind it and, for a UART, when its
// type is not 0 (no hardware behind the node). Adapters carry the identity
// their USB device gives in its attributes.
QList<SerialPortDescription> surveySerialPorts(const SurveyFolders& folders = {});

// What surveySerialPorts says of the one device (a node directly in
// folders.devices, "/dev/ttyUSB0"), read from its own tty folder alone;
// nothing where the survey would not list it.
std::optional<SerialPortDescription> surveySerialPort(const QString& device,
                                                      const SurveyFolders& folders = {});

// The survey of the machine's own folders, kept while serialPortFingerprint
// stays the same. Safe from any thread.
QList<SerialPortDescription> presentSerialPorts();

// Where the ports present come from: presentSerialPorts, or a test's survey.
using PresentPorts = std::function<QList<SerialPortDescription>()>;

// The sysfs folder of the tty of the device's own name ("/dev/ttyUSB0":
// /sys/class/tty/ttyUSB0), wherever its node is; it need not exist.
QString ttyFolderOf(const QString& device, const QString& ttyClass = QLatin1String(TtyClassFolder));

// What the tty's sysfs folder (e.g. /sys/class/tty/ttyUSB0) says about its kind.
SerialPortKind ttyKind(const QString& ttyFolder);

// The names of the links in folder, by the device each one leads to.
QHash<QString, QString> serialLinkNames(const QString& folder);

// Changes whenever a tty device or a /dev/serial link comes, goes or leads elsewhere.
QString serialPortFingerprint(const QString& ttyClassFolder, const QString& serialLinkFolder);

// Keeps the latest survey while the fingerprint stays the same: a survey
// reads a few files of every tty, the fingerprint a few folders.
class CachedSurvey {
public:
    CachedSurvey(std::function<QString()> fingerprint, std::function<QList<SerialPortDescription>()> survey);

    QList<SerialPortDescription> ports();

private:
    std::function<QString()> fingerprint_;
    std::function<QList<SerialPortDescription>()> survey_;
    QMutex mutex_;
    std::optional<QString> surveyedAt_;
    QList<SerialPortDescription> ports_;
};

} // namespace ardenza::link
