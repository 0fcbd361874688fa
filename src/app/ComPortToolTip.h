#pragma once

#include "link/ComPortNames.h"

#include <QString>
#include <QStringList>

namespace ardenza::app {

// What the system knows of the port, a line each: its kind, description and
// maker, VID:PID, serial number and /dev/serial names, as far as known.
QStringList portDetails(const link::SerialPortDescription& port);

// The tooltip of a COM number's item: the device and what the system knows
// of it, or that nothing is there.
QString comPortToolTip(const link::ComPortTarget& target);

} // namespace ardenza::app
