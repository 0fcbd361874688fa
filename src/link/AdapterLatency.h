#pragma once

#include <QString>

#include <optional>

// The latency timer of USB serial adapters. An FTDI adapter (ftdi_sio) holds
// what it received until 62 bytes have gathered or its timer runs out, 16 ms
// unless lowered, so a reply of a few bytes waits for the timer. Whoever has
// the port open may lower it to 1 ms with ASYNC_LOW_LATENCY, no root needed.
namespace ardenza::link {

inline constexpr char LowLatencyDriver[] = "ftdi_sio";

// What sysfs says of the adapter behind a tty.
struct AdapterTiming {
    QString driver;                    // "ftdi_sio", "cp210x", "cdc_acm", ...; empty where none is known
    std::optional<int> latencyTimerMs; // only drivers with a timer have one
};

// Read from the tty's sysfs folder, e.g. /sys/class/tty/ttyUSB0.
AdapterTiming adapterTiming(const QString& ttyFolder);

// An FTDI adapter whose timer is above 1 ms.
bool wantsLowLatency(const AdapterTiming& timing);

// What an opening found, and the timer read again after lowering it.
struct LatencyLowering {
    AdapterTiming found;
    std::optional<int> latencyTimerAfterMs; // nothing where the timer was left alone
};

// For a port just opened as fd, whose tty's sysfs folder is ttyFolder: sets
// ASYNC_LOW_LATENCY where the adapter wants it, and leaves it set at the
// close, for the next opening and the station's other programs alike (the
// kernel forgets it when the adapter is unplugged). A driver that refuses the
// flag (a pty is no serial driver) changes nothing.
LatencyLowering lowerAdapterLatency(int fd, const QString& ttyFolder);

} // namespace ardenza::link
