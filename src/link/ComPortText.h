#pragma once

#include "link/ComPortNames.h"

#include <QStringList>

// How a serial port and a COM number are put into words for the user.
namespace ardenza {

// "no serial port is present", "1 serial port is present", "3 serial ports are present".
QString presentPortsText(int count);

// "USB serial adapter", "USB CDC-ACM device", "serial port of this machine".
QString portKindText(SerialPortKind kind);

// What the system knows of the port, a line each: its kind, description and
// maker, VID:PID, serial number and /dev/serial names, as far as known.
QStringList portDetails(const SerialPortDescription& port);

// The tooltip of a COM number's item: the device and what the system knows
// of it, or that nothing is there.
QString comPortToolTip(const ComPortTarget& target);

} // namespace ardenza
