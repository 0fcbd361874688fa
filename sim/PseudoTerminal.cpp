/*
 * Opens a pseudo-terminal pair step by step: master, grant and unlock, slave name, then the slave
 * itself, set to raw mode. Any failing step puts the system's reason in the error and closes
 * whatever was already opened. lineSpeed reads the client's speed from the master side.
 */
#include "sim/PseudoTerminal.h"

#include "link/TerminalSpeed.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace ardenza::sim {
namespace {

// Gives "what: reason" from errno, so it must be called straight after the failing call, before
// anything else can change errno.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(QString* error)
{
    // O_NONBLOCK lets the event loop read the master without blocking; O_NOCTTY keeps the pty from
    // becoming this process's controlling terminal.
    masterFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (masterFd_ < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    const char* name = nullptr;
    // Short-circuiting means ptsname runs only after grant and unlock succeed; the name is
    // assigned inside the condition.
    if (::grantpt(masterFd_) != 0 || ::unlockpt(masterFd_) != 0 || !(name = ::ptsname(masterFd_))) {
        *error = systemError("pty setup");
        close();
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    slaveFd_ = ::open(name, O_RDWR | O_NOCTTY);
    termios settings{};
    // The descriptor is tested first, so tcgetattr never runs on a failed open.
    if (slaveFd_ < 0 || ::tcgetattr(slaveFd_, &settings) != 0) {
        *error = systemError("pty slave");
        close();
        return false;
    }
    // Without raw mode bytes are mangled (0x0A becomes 0D 0A) and input waits for a line end.
    ::cfmakeraw(&settings);
    ::tcsetattr(slaveFd_, TCSANOW, &settings);
    return true;
}

void PseudoTerminal::close()
{
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    if (masterFd_ >= 0)
        ::close(masterFd_);
    // Both are reset to -1, so a later close, such as the destructor's after a failed open, closes
    // nothing a second time.
    slaveFd_ = masterFd_ = -1;
}

qint32 PseudoTerminal::lineSpeed() const
{
    // 0 when terminalSpeed yields no value.
    return link::terminalSpeed(masterFd_).value_or(0);
}

} // namespace ardenza::sim
