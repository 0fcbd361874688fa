#pragma once

#include "link/SerialPortDescription.h"
#include "link/TransactionResult.h"

#include <QString>

#include <optional>

// How ports and failed openings are put into words, the same in the window
// and on the command line.
namespace ardenza::wording {

// A USB vendor or product id as four lower-case hex digits; empty for none.
QString usbIdText(std::optional<quint16> id);

// "no serial port is present", "1 serial port is present", "3 serial ports are present".
QString presentPortsText(int count);

// "USB serial adapter", "USB CDC-ACM device", "serial port of this machine".
QString portKindText(link::SerialPortKind kind);

// "no such device", "permission denied (is the user in the dialout group?)",
// "in use by another program", "not a serial device", or the system's own
// text for reasons without a plainer wording.
QString openFailureReason(const link::OpenFailure& failure);

} // namespace ardenza::wording
