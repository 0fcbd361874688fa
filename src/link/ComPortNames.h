#pragma once

#include <QString>

// How COM n names a Linux device.
namespace ardenza {

// ARDENZA_COM<n> when it is set (e.g. ARDENZA_COM1=/dev/ttyUSB0), else
// /dev/ttyS<n-1>; empty for a number below 1, which names no port.
QString comDevicePath(int portNumber);

} // namespace ardenza
