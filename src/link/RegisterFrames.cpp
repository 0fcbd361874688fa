/*
 * Builds the module's write and read frames and judges the bytes that come back, without any port.
 */
#include "link/RegisterFrames.h"

#include <initializer_list>

namespace ardenza::link {
namespace {

constexpr char FrameStart = char(0xFF);
constexpr char HighValueMarker = char(0xFE);
constexpr char Acknowledge = char(0x06);
constexpr int HighValueOffset = 128;

QByteArray frame(std::initializer_list<char> bytes)
{
    return QByteArray(std::data(bytes), static_cast<qsizetype>(bytes.size()));
}

} // namespace

QByteArray encodeWriteFrame(quint8 address, quint8 value)
{
    if (value < HighValueOffset)
        return frame({FrameStart, char(0x02), char(address), char(value)});
    // The second byte counts the bytes after it. For example, a value of 200 goes as FF 03 address
    // FE 72: the marker FE stands for the offset of 128.
    return frame({FrameStart, char(0x03), char(address), HighValueMarker, char(value - HighValueOffset)});
}

QByteArray encodeReadFrame(quint8 address)
{
    return frame({FrameStart, char(0x02), HighValueMarker, char(address)});
}

TransactionResult judgeWriteReply(const QByteArray& reply)
{
    TransactionResult result{.reply = reply};
    if (reply.isEmpty())
        result.outcome = TransactionOutcome::NoReply;
    else if (reply.front() != Acknowledge)
        result.outcome = TransactionOutcome::NotAcknowledged;
    else
        result.outcome = TransactionOutcome::Acknowledged;
    return result;
}

TransactionResult judgeReadReply(const QByteArray& reply)
{
    // A read reply must first pass the write test. For example, 06 00 2A gives the value 0x2A, and
    // 06 00 gives ShortReply.
    TransactionResult result = judgeWriteReply(reply);
    if (result.outcome != TransactionOutcome::Acknowledged)
        return result;
    if (reply.size() < ReadReplyLength)
        result.outcome = TransactionOutcome::ShortReply;
    else
        result.value = static_cast<quint8>(reply.at(2));
    return result;
}

} // namespace ardenza::link
