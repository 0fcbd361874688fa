#pragma once

#include <QtGlobal>

#include <optional>

namespace ardenza::link {

// The output speed a terminal's line is set to, in baud, as the kernel
// keeps it (an odd speed such as 31250 too); nothing when fd is no terminal.
// A driver that cannot reach a speed stores the one it set instead.
std::optional<qint32> terminalSpeed(int fd);

// A UART still takes bytes from a line within about 2 % of its own speed.
bool isSpeedReached(qint32 asked, qint32 set);

} // namespace ardenza::link
