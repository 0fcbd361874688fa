#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <bitset>

// The module's registers 0x00..0x0E and its answers to whole frames.
namespace ardenza::sim {

// The addresses the bank answers for, 0x00..0x0E; the catalogue uses 13 of them.
inline constexpr int AddressCount = 0x0F;

class RegisterBank {
public:
    // Start values: what a module fresh from the factory holds, the same
    // states the tool's window starts with (0x07 and 0x0C are unused, 0).
    //   00 Transmit Channel 0   01 Receive Channel 0   02 Transceiver Mode 3
    //   03 Data Rate 0          04 Network Mode 0x80   05 UART TX Timeout 16
    //   06 Network Group 0      08 CRC Check 1         09 UART Buffer MTU 64
    //   0A Version Output 1     0B CSMA 1              0D Sleep Mode 0
    //   0E ACK on Wake 1
    RegisterBank();

    quint8 value(int address) const { return registers_.at(static_cast<std::size_t>(address)); }
    void setValue(int address, quint8 value) { registers_.at(static_cast<std::size_t>(address)) = value; }
    // A stuck register acknowledges writes and keeps its value, as a broken
    // cell would; its read-back shows that the write was lost.
    void setStuck(int address) { stuck_.set(static_cast<std::size_t>(address)); }
    // A refusing register answers a write with NAK and keeps its value, as
    // a write-protected one would.
    void setRefusing(int address) { refusing_.set(static_cast<std::size_t>(address)); }

    // A write: stores the value, answers 06. A read: answers 06, the
    // address, the value. A frame naming no register or badly formed
    // (count 3 without the FE marker, a value byte above 0x7F): 15 (NAK).
    QByteArray answer(const QByteArray& frame);

private:
    std::array<quint8, AddressCount> registers_;
    std::bitset<AddressCount> stuck_;
    std::bitset<AddressCount> refusing_;
};

} // namespace ardenza::sim
