/*
 * Times serial round trips made with plain POSIX calls: a device opened non-blocking in raw mode,
 * a frame written, poll and read until the expected reply length or a deadline, then close.
 * bareReadRoundTrip sends one read frame at 115200 and returns the value byte. bareTransactions
 * sends a list of frames on one opening and returns the seconds it took, the opening included, or
 * nothing when any reply came short.
 */
#include "BareRoundTrip.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ardenza::bench {

namespace {

int openRaw(const QString& device, speed_t speed)
{
    // O_NONBLOCK keeps read from ever blocking, so poll alone does the waiting; O_NOCTTY keeps the
    // device from becoming the process's controlling terminal.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, speed);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// How many reply bytes came within the limit, into reply.
int transact(int fd, const QByteArray& frame, unsigned char* reply, int wanted, int timeLimitMs)
{
    int received = 0;
    // A short write returns 0 received bytes, which every caller treats as no answer.
    if (::write(fd, frame.constData(), std::size_t(frame.size())) != frame.size())
        return 0;
    // One deadline for the whole reply: each poll waits only what is left, so a reply that arrives
    // in pieces still gets timeLimitMs in all, not per piece.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    while (received < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        // Reads at most the bytes still wanted, so a longer reply never writes past the caller's
        // buffer of wanted bytes.
        const ssize_t count = ::read(fd, reply + received, std::size_t(wanted - received));
        if (count <= 0)
            break;
        received += static_cast<int>(count);
    }
    return received;
}

speed_t speedCode(qint32 baud)
{
    switch (baud) {
    case 2400:
        return B2400;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    // Any speed not listed, 115200 included, opens at B115200.
    default:
        return B115200;
    }
}

} // namespace

int bareReadRoundTrip(const QString& device, quint8 address, int timeLimitMs)
{
    const int fd = openRaw(device, B115200);
    if (fd < 0)
        return -1;
    const char frame[] = {char(0xFF), 0x02, char(0xFE), char(address)};
    unsigned char reply[3] = {};
    // The address is the frame's last byte; three reply bytes are expected.
    const int received = transact(fd, QByteArray(frame, sizeof frame), reply, 3, timeLimitMs);
    ::close(fd);
    // A reply counts only when all three bytes came and the first is 0x06; its third byte is the
    // value, 0 to 255, so -1 cannot be mistaken for one.
    return received == 3 && reply[0] == 0x06 ? reply[2] : -1;
}

std::optional<double> bareTransactions(const QString& device, qint32 baud, const QList<QByteArray>& frames,
                                       const QList<int>& replyLengths, int timeLimitMs)
{
    // The clock starts before the open, so the opening's cost is part of the figure.
    const auto start = std::chrono::steady_clock::now();
    const int fd = openRaw(device, speedCode(baud));
    if (fd < 0)
        return std::nullopt;
    bool answered = true;
    // replyLengths needs an entry for each frame; the loop stops at the first short reply.
    for (qsizetype index = 0; index < frames.size() && answered; ++index) {
        unsigned char reply[8] = {};
        answered =
            transact(fd, frames[index], reply, replyLengths[index], timeLimitMs) == replyLengths[index];
    }
    ::close(fd);
    if (!answered)
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace ardenza::bench
