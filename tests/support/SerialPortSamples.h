#pragma once

#include "link/SerialPortDescription.h"

#include <QLatin1String>

// Ports as the survey describes them, for the tests of COM numbers and their texts.
namespace ardenza::testing {

inline link::SerialPortDescription adapter(const char* device, const char* byPath,
                                           link::SerialPortKind kind = link::SerialPortKind::UsbSerial)
{
    return {.device = QLatin1String(device), .kind = kind, .byPathName = QLatin1String(byPath)};
}

inline link::SerialPortDescription uart(const char* device)
{
    return {.device = QLatin1String(device), .kind = link::SerialPortKind::Uart};
}

// An adapter with everything the system can tell of one.
inline const link::SerialPortDescription ftdi{
    .device = "/dev/ttyUSB0",
    .kind = link::SerialPortKind::UsbSerial,
    .byPathName = "pci-0000:00:14.0-usb-0:2:1.0-port0",
    .byIdName = "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0",
    .description = "FT232R USB UART",
    .manufacturer = "FTDI",
    .vendorId = 0x0403,
    .productId = 0x6001,
    .serialNumber = "A10K1234",
};

} // namespace ardenza::testing
