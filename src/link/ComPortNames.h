#pragma once

#include "link/SerialPortDescription.h"
#include "registers/LineDefaults.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// How COM n names a Linux device.
namespace ardenza {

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
};

// COM portNumber: the device its environment variable names, else the
// portNumber-th port of comPortOrder(present), else no device. A number
// below 1 names no device.
ComPortTarget comPortTarget(int portNumber, const QList<SerialPortDescription>& present,
                            const EnvironmentLookup& environment);

// The device of comPortTarget with the process environment and the ports
// present now; when the variable names the device, the ports are not looked at.
QString comDevicePath(int portNumber);

} // namespace ardenza
