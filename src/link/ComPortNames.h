#pragma once

#include "link/SerialPortDescription.h"
#include "link/SerialPortSurvey.h"
#include "registers/LineDefaults.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// How COM n names a Linux device.
namespace ardenza::link {

// The value of an environment variable, empty when it is not set.
using EnvironmentLookup = std::function<QString(const QString& name)>;
QString processEnvironment(const QString& name);

// The present ports in the order the COM numbers take them: the USB and
// CDC-ACM adapters in the order of their /dev/serial/by-path names (where
// they are plugged in; runs of digits compare as numbers, so USB port 2 comes
// before port 10), adapters without such a name after them by device; then
// the machine's own ports by device.
QList<SerialPortDescription> comPortOrder(QList<SerialPortDescription> ports);

struct ComPortTarget {
    int portNumber = 0;
    QString device;                            // empty: the number stands for no device
    bool fromEnvironment = false;              // comEnvironmentName(portNumber) named it
    std::optional<SerialPortDescription> port; // the present port it is, when it is one
    int presentCount = 0;                      // serial ports present
    // The port the number was pinned to, gone since (device is empty then).
    std::optional<SerialPortDescription> removed;
};

// COM portNumber: the device its environment variable names, else the
// portNumber-th port of comPortOrder(present), else no device. A number
// below 1 names no device.
ComPortTarget comPortTarget(int portNumber, const QList<SerialPortDescription>& present,
                            const EnvironmentLookup& environment);

// COM numbers that hold still while the window runs: once a number has named
// a port, it names that port until the numbering is taken anew, so an adapter
// that is pulled or plugged in never moves a number to another device. The
// port is found again by its by-path name (where it is plugged in), else by
// its device. A set ARDENZA_COM<n> names its device directly.
class PinnedComPorts {
public:
    explicit PinnedComPorts(PresentPorts present = presentSerialPorts,
                            EnvironmentLookup environment = processEnvironment);

    // COM 1 to COM count as the ports present now number them; each number
    // that names a port holds it from now on.
    QList<ComPortTarget> renumber(int count);

    // COM portNumber for an opening: the port it holds, or no device and the
    // removed port when that is gone. A number that holds none takes the port
    // it names now and keeps it. A set ARDENZA_COM<n> gives its device alone,
    // the ports present unlooked at.
    ComPortTarget target(int portNumber);

private:
    PresentPorts present_;
    EnvironmentLookup environment_;
    QHash<int, SerialPortDescription> pins_;
};

// The device of comPortTarget with the environment and the ports present
// now; when the variable names the device, the ports are not looked at.
QString comDevicePath(int portNumber, const PresentPorts& present = presentSerialPorts,
                      const EnvironmentLookup& environment = processEnvironment);

} // namespace ardenza::link
