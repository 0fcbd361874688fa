#include "BareRoundTrip.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ardenza::bench {

int bareReadRoundTrip(const QString& device, quint8 address, int timeLimitMs)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B115200);
    ::tcsetattr(fd, TCSANOW, &settings);

    const unsigned char frame[] = {0xFF, 0x02, 0xFE, address};
    unsigned char reply[3] = {};
    int received = 0;
    if (::write(fd, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
        while (received < 3) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                break;
            const ssize_t count = ::read(fd, reply + received, sizeof reply - received);
            if (count <= 0)
                break;
            received += static_cast<int>(count);
        }
    }
    ::close(fd);
    return received == 3 && reply[0] == 0x06 ? reply[2] : -1;
}

} // namespace ardenza::bench
