#pragma once

#include "registers/LineDefaults.h"

#include <QString>

namespace ardenza::link {

// A port as the link opens it: always 8 data bits, no parity, 1 stop bit and
// no flow control, so the device and the speed are all there is to choose.
struct PortSettings {
    QString device;
    qint32 lineSpeed = registers::InitialLineSpeed;
};

} // namespace ardenza::link
