#pragma once

#include "link/SerialPortDescription.h"
#include "link/TransactionResult.h"
#include "panels/PanelView.h"

#include <QString>

// The line under "Error opening COM port".
namespace ardenza::panels {

// The port's name, the device and the reason, e.g. "COM 1 (/dev/ttyUSB0): no
// such device."; for a name that stands for no device, how many serial ports
// are present.
QString openFailureText(const ChosenPort& port, const link::OpenFailure& failure);

// When the port that the name held is gone, e.g. "The adapter of COM 1 was
// removed (by-path: pci-0000:00:14.0-usb-0:2:1.0-port0, was /dev/ttyUSB0).
// Opening the COM port list numbers the ports present now."
QString removedPortText(const QString& portName, const link::SerialPortDescription& port);

} // namespace ardenza::panels
