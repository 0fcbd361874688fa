/*
 * Answers one frame against the register array. A four-byte frame with the FE marker at index 2 is
 * a read of the address at index 3. Anything else is a write to the address at index 2. In a
 * five-byte write, FE at index 3 marks a value above 0x7F, whose low bits sit at index 4. Refusing
 * and stuck registers change only what a well-formed write does.
 */
#include "sim/RegisterBank.h"

namespace ardenza::sim {
namespace {

constexpr quint8 HighValueMarker = 0xFE;
constexpr char Acknowledge = 0x06;
constexpr char NotAcknowledge = 0x15;

quint8 byteAt(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

} // namespace

RegisterBank::RegisterBank()
    : registers_{0x00, 0x00, 0x03, 0x00, 0x80, 0x10, 0x00, 0x00, 0x01, 0x40, 0x01, 0x01, 0x00, 0x00, 0x01}
{
}

QByteArray RegisterBank::answer(const QByteArray& frame)
{
    // Only the size and the marker decide: a four-byte frame with anything else at index 2 is
    // handled as a write.
    const bool isRead = frame.size() == 4 && byteAt(frame, 2) == HighValueMarker;
    if (isRead) {
        const quint8 address = byteAt(frame, 3);
        if (address >= AddressCount)
            return QByteArray(1, NotAcknowledge);
        // Example: a read of 0x05 holding 16 answers 06 05 10.
        return QByteArray(1, Acknowledge) + char(address) + char(value(address));
    }

    const quint8 address = byteAt(frame, 2);
    const bool highValue = frame.size() == 5;
    // Example: a five-byte frame with FE at index 3 and 0x00 at index 4 stores 0x80. A four-byte
    // write stores its byte as it is, at most 0x7F.
    const quint8 lowBits = byteAt(frame, highValue ? 4 : 3);
    if (address >= AddressCount || lowBits > 0x7F || (highValue && byteAt(frame, 3) != HighValueMarker) ||
        refusing_.test(address))
        return QByteArray(1, NotAcknowledge);
    // All NAK cases come first, so a refusing register NAKs even when it is also stuck. A stuck
    // one still NAKs a badly formed write but acknowledges a good one without storing it.
    if (!stuck_.test(address))
        setValue(address, static_cast<quint8>(highValue ? lowBits + 0x80 : lowBits));
    return QByteArray(1, Acknowledge);
}

} // namespace ardenza::sim
