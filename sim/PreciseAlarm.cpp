/*
 * Wraps a Linux timerfd on the monotonic clock as a Qt signal source. arm sets an absolute
 * deadline on the same clock that nowNs reads, so a caller can compute a deadline as nowNs() plus
 * an offset. When the deadline passes, the socket notifier wakes the event loop, the handler
 * drains the expiration counter and emits rang. disarm stops a pending deadline.
 */
#include "sim/PreciseAlarm.h"

#include <QSocketNotifier>

#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ardenza::sim {
namespace {

constexpr qint64 NsPerSecond = 1'000'000'000;

} // namespace

PreciseAlarm::PreciseAlarm(QObject* parent) : QObject(parent)
{
    // Non-blocking, so the handler's read returns at once instead of stalling the event loop;
    // close-on-exec keeps the descriptor out of child processes.
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        qFatal("timerfd_create failed");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // Reading the 8-byte counter clears the descriptor's readable state; without it the
        // notifier would fire again at once. A failed or short read emits nothing.
        if (::read(fd_, &expirations, sizeof expirations) == sizeof expirations)
            emit rang();
    });
}

PreciseAlarm::~PreciseAlarm()
{
    // The notifier goes before the descriptor, so it never watches a closed one.
    delete notifier_;
    ::close(fd_);
}

qint64 PreciseAlarm::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 3 s and 250 ns give 3'000'000'250.
    return now.tv_sec * NsPerSecond + now.tv_nsec;
}

void PreciseAlarm::arm(qint64 deadlineNs)
{
    itimerspec when{};
    // Splits the deadline back apart: 3'000'000'250 gives 3 s and 250 ns. With TFD_TIMER_ABSTIME a
    // deadline already past expires at once.
    when.it_value.tv_sec = deadlineNs / NsPerSecond;
    when.it_value.tv_nsec = deadlineNs % NsPerSecond;
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void PreciseAlarm::disarm()
{
    // An all-zero it_value disarms a timerfd.
    const itimerspec never{};
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &never, nullptr);
}

} // namespace ardenza::sim
