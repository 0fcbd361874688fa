#include "link/TerminalSpeed.h"

// termios2 lives in the kernel's header, which does not mix with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdlib>

namespace ardenza::link {

std::optional<qint32> terminalSpeed(int fd)
{
    termios2 settings{};
    if (fd < 0 || ::ioctl(fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    return qint32(settings.c_ospeed);
}

bool isSpeedReached(qint32 asked, qint32 set)
{
    return std::llabs(qint64(set) - asked) * 50 <= asked;
}

} // namespace ardenza::link
