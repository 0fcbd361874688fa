#pragma once

#include "link/SerialPortSurvey.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

// A sysfs tty class folder, a /dev and its /dev/serial links laid out as
// the kernel and udev lay them out, in a folder of its own, so that a survey
// can be pointed at ports that come and go. The class entries lead to the
// devices by absolute links, so the class folder still works when it is
// mounted over /sys/class/tty.
namespace ardenza::testing {

struct UsbAttributes {
    QString idVendor; // four hex digits, as sysfs has them
    QString idProduct;
    QString serial; // empty: the device has no such attribute
    QString manufacturer;
    QString product;
};

class FakeSerialTree {
public:
    bool isValid() const { return root_.isValid(); }

    link::SurveyFolders folders() const
    {
        return {.ttyClass = path("sys/class/tty"), .devices = path("dev"), .serialLinks = path("dev/serial")};
    }
    QString node(const QString& name) const { return path("dev/") + name; }

    // A UART of the machine on the platform bus, driven by the 8250 driver.
    bool addUart(const QString& name, int type)
    {
        const QString driver = path("sys/devices/platform/serial8250");
        const QString tty = driver + "/tty/" + name;
        return mkpath(tty) && mkpath(path("sys/bus/platform/drivers/serial8250")) &&
               link(path("sys/bus/platform"), driver + "/subsystem", true) &&
               link(path("sys/bus/platform/drivers/serial8250"), driver + "/driver", true) &&
               write(driver + "/uevent", "DRIVER=serial8250\n") && link("../..", tty + "/device") &&
               write(tty + "/type", QByteArray::number(type) + '\n') && addTty(name, tty, {});
    }

    // A USB-serial adapter (ttyUSB) or a CDC-ACM device (ttyACM) in the USB
    // socket that byPath names. Its node leads to nodeTarget (a pty that plays
    // the module), or is an empty file.
    bool addAdapter(const QString& name, link::SerialPortKind kind, const QString& byPath,
                    const UsbAttributes& usb, const QString& byId = {}, const QString& nodeTarget = {})
    {
        const QString device = path("sys/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(++usbDevices_);
        const QString interface = device + QStringLiteral("/1-%1:1.0").arg(usbDevices_);
        const QString portDevice =
            kind == link::SerialPortKind::UsbSerial ? interface + '/' + name : interface;
        const QString tty = portDevice + "/tty/" + name;
        bool made = mkpath(tty) && mkpath(path("sys/bus/usb")) && mkpath(path("sys/bus/usb-serial")) &&
                    link(path("sys/bus/usb"), device + "/subsystem", true) &&
                    link(path("sys/bus/usb"), interface + "/subsystem", true) &&
                    link("../..", tty + "/device");
        if (kind == link::SerialPortKind::UsbSerial)
            made = made && link(path("sys/bus/usb-serial"), portDevice + "/subsystem");
        const QList<std::pair<const char*, QString>> attributes{{"idVendor", usb.idVendor},
                                                                {"idProduct", usb.idProduct},
                                                                {"serial", usb.serial},
                                                                {"manufacturer", usb.manufacturer},
                                                                {"product", usb.product}};
        for (const auto& [attribute, value] : attributes)
            if (!value.isEmpty())
                made = made && write(device + '/' + attribute, value.toUtf8() + '\n');
        return made && addTty(name, tty, nodeTarget) &&
               (byPath.isEmpty() || link("../../" + name, path("dev/serial/by-path/") + byPath)) &&
               (byId.isEmpty() || link("../../" + name, path("dev/serial/by-id/") + byId));
    }

    // The driver bound to an adapter's port, and its latency timer where the
    // driver has one (empty: none), as usb-serial lays them out.
    bool setDriver(const QString& name, const QString& driver, const QString& latencyTimer = {})
    {
        const QString port = QFileInfo(path("sys/class/tty/") + name + "/device").canonicalFilePath();
        const QString drivers = path("sys/bus/usb-serial/drivers/") + driver;
        return !port.isEmpty() && mkpath(drivers) && link(drivers, port + "/driver") &&
               (latencyTimer.isEmpty() || write(port + "/latency_timer", latencyTimer.toUtf8() + '\n'));
    }

    // A virtual console: a tty without a device behind it.
    bool addVirtual(const QString& name)
    {
        const QString tty = path("sys/devices/virtual/tty/") + name;
        return mkpath(tty) && addTty(name, tty, {});
    }

    // Pulled out: its tty, its node and its links go.
    bool remove(const QString& name)
    {
        bool removed = QFile::remove(path("sys/class/tty/") + name) && QFile::remove(node(name));
        for (const char* kind : {"dev/serial/by-path", "dev/serial/by-id"}) {
            QDir links(path(kind));
            for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files))
                if (QFileInfo(link.symLinkTarget()).fileName() == name)
                    removed = removed && QFile::remove(link.filePath());
        }
        return removed;
    }

private:
    QString path(const QString& relative) const { return root_.filePath(relative); }

    static bool mkpath(const QString& folder) { return QDir().mkpath(folder); }

    static bool write(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        return mkpath(QFileInfo(file).path()) && out.open(QIODevice::WriteOnly) &&
               out.write(bytes) == bytes.size();
    }

    // A link that may exist already: shared folders such as a driver's.
    static bool link(const QString& target, const QString& name, bool mayExist = false)
    {
        if (mayExist && QFileInfo(name).isSymLink())
            return true;
        return mkpath(QFileInfo(name).path()) && QFile::link(target, name);
    }

    bool addTty(const QString& name, const QString& tty, const QString& nodeTarget)
    {
        const QByteArray minor = QByteArray::number(++ttys_);
        return write(tty + "/uevent", "MAJOR=4\nMINOR=" + minor + "\nDEVNAME=" + name.toUtf8() + '\n') &&
               write(tty + "/dev", "4:" + minor + '\n') &&
               link(path("sys/class/tty"), tty + "/subsystem", true) &&
               link(tty, path("sys/class/tty/") + name) &&
               (nodeTarget.isEmpty() ? write(node(name), {}) : link(nodeTarget, node(name)));
    }

    QTemporaryDir root_;
    int usbDevices_ = 0;
    int ttys_ = 0;
};

} // namespace ardenza::testing
