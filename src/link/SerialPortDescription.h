#pragma once

#include "link/AdapterLatency.h"

#include <QString>

#include <optional>

// What the system knows of one serial port that is present.
namespace ardenza::link {

enum class SerialPortKind {
    UsbSerial, // a USB-serial adapter (the kernel's usb-serial drivers, /dev/ttyUSB*)
    CdcAcm,    // a USB device of the communications class (/dev/ttyACM*)
    Uart,      // a serial port of the machine itself
};

inline bool isAdapter(SerialPortKind kind)
{
    return kind != SerialPortKind::Uart;
}

struct SerialPortDescription {
    QString device; // "/dev/ttyUSB0"
    SerialPortKind kind = SerialPortKind::Uart;
    QString byPathName; // its link's name in /dev/serial/by-path (where it is plugged in), or empty
    QString byIdName;   // its link's name in /dev/serial/by-id (what it is), or empty
    QString description;
    QString manufacturer;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;
    AdapterTiming timing; // USB adapters: the driver and its latency timer
};

} // namespace ardenza::link
