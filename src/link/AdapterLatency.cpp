/*
 * Reads the adapter's driver and latency timer from the tty's sysfs folder. For the
 * LowLatencyDriver adapter with a timer above 1 ms, it sets the low-latency serial flag on the
 * open descriptor. It then reads the timer again to report what the kernel made of it.
 */
#include "link/AdapterLatency.h"

#include <QFile>
#include <QFileInfo>

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace ardenza::link {
namespace {

std::optional<int> numberIn(const QString& file)
{
    QFile in(file);
    // No file, or no integer in it, gives no value.
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int value = in.readAll().trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool setLowLatency(int fd)
{
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    // Only the low-latency bit is added; the other flags read just before are written back
    // unchanged.
    serial.flags = int(unsigned(serial.flags) | ASYNC_LOW_LATENCY);
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

} // namespace

AdapterTiming adapterTiming(const QString& ttyFolder)
{
    const QString device = ttyFolder + QLatin1String("/device");
    // The driver is the last part of the device's driver link; without the link the name is empty.
    return {.driver = QFileInfo(QFileInfo(device + QLatin1String("/driver")).symLinkTarget()).fileName(),
            .latencyTimerMs = numberIn(device + QLatin1String("/latency_timer"))};
}

bool wantsLowLatency(const AdapterTiming& timing)
{
    // value_or(0) makes a missing timer never want lowering.
    return timing.driver == QLatin1String(LowLatencyDriver) && timing.latencyTimerMs.value_or(0) > 1;
}

LatencyLowering lowerAdapterLatency(int fd, const QString& ttyFolder)
{
    LatencyLowering lowering{.found = adapterTiming(ttyFolder)};
    if (wantsLowLatency(lowering.found) && setLowLatency(fd))
        lowering.latencyTimerAfterMs = adapterTiming(ttyFolder).latencyTimerMs;
    return lowering;
}

} // namespace ardenza::link
