#pragma once

#include "link/SerialPortDescription.h"
#include "link/TransactionResult.h"

#include <QString>

// Why a port did not open, in words a user can act on.
namespace ardenza {

enum class OpenFailureCause { NoDevice, PermissionDenied, InUse, NotSerialDevice, Other };

// Qt reports both a refused device and a lock held by another program as a
// permission error; the device's own permissions tell them apart.
OpenFailureCause openFailureCause(const OpenFailure& failure);

// "no such device", "permission denied (is the user in the dialout group?)",
// "in use by another program", "not a serial device", or the system's own
// text for reasons without a plainer wording.
QString openFailureReason(const OpenFailure& failure);

// The line under "Error opening COM port": the port's name, the device and
// the reason, e.g. "COM 1 (/dev/ttyUSB0): no such device."; for a name that
// stands for no device, how many serial ports are present.
QString openFailureText(const QString& portName, const OpenFailure& failure);

// The line under "Error opening COM port" when the port that the name held
// is gone, e.g. "The adapter of COM 1 was removed (by-path:
// pci-0000:00:14.0-usb-0:2:1.0-port0, was /dev/ttyUSB0). Opening the COM port
// list numbers the ports present now."
QString removedPortText(const QString& portName, const SerialPortDescription& port);

} // namespace ardenza
