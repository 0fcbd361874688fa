// A client's frame: the board's reader agrees with a decoder written here from
// RFC 6455 alone, and a frame cut short is never taken for a whole one.
#include "FuzzRequire.h"

#include "board/WebSocketFrame.h"

#include <QStringDecoder>

using namespace ardenza::board;
using ardenza::fuzz::require;

namespace {

// What the decoder here expects: the outcome, the close code for a refusal, and for a frame its
// unmasked payload and the bytes it takes.
struct Expected {
    ClientFrameRead::Outcome outcome;
    quint16 refusal = 0;
    QByteArray payload;
    qsizetype size = 0;
};

// With Stateless nothing is held back for a later call, so a sequence cut off at the end counts as
// an error.
bool validUtf8(const QByteArray& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(text);
    return !decoder.hasError();
}

// The board reads masked control frames only (RFC 6455 5.2, 5.5, 7.4).
Expected decode(const QByteArray& bytes)
{
    using Outcome = ClientFrameRead::Outcome;
    // Under two bytes, the frame's first two bytes are not all there yet.
    if (bytes.size() < 2)
        return {Outcome::Incomplete};
    const int first = quint8(bytes[0]);
    const int second = quint8(bytes[1]);
    const int opcode = first & 0x0f;
    const bool control = opcode == 0x8 || opcode == 0x9 || opcode == 0xa;
    const bool data = opcode <= 0x2;
    // Reserved bits, a missing mask bit, or an opcode that is neither data nor control is a
    // protocol error, 1002; because this comes first, an unmasked text frame gets 1002 and not
    // 1003.
    if ((first & 0x70) || !(second & 0x80) || !(control || data))
        return {Outcome::Refused, 1002};
    // Well-formed continuation, text and binary frames are still refused, with 1003.
    if (data)
        return {Outcome::Refused, 1003};
    const int length = second & 0x7f;
    // A control frame must be final and carry at most 125 bytes; lengths 126 and 127 would
    // announce extended lengths.
    if (!(first & 0x80) || length > 125)
        return {Outcome::Refused, 1002};
    // Two head bytes, four mask bytes, then the payload: a close with a 10-byte body needs 16
    // bytes before it counts.
    if (bytes.size() < 6 + length)
        return {Outcome::Incomplete};
    QByteArray payload(length, '\0');
    // Each payload byte is XORed with mask byte i mod 4.
    for (int i = 0; i < length; ++i)
        payload[i] = char(bytes[6 + i] ^ bytes[2 + i % 4]);
    // A close with a body needs a two-byte code first, so a one-byte body is a protocol error.
    if (opcode == 0x8 && length > 0) {
        if (length < 2)
            return {Outcome::Refused, 1002};
        const int code = (quint8(payload[0]) << 8) | quint8(payload[1]);
        // Codes a peer may send are 1000 to 1003, 1007 to 1014 and 3000 to 4999; 1004 to 1006,
        // 1015 and the rest are refused with 1002.
        const bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
                              (code >= 3000 && code <= 4999);
        if (!sendable)
            return {Outcome::Refused, 1002};
        if (!validUtf8(payload.mid(2)))
            return {Outcome::Refused, 1007};
    }
    return {Outcome::Frame, 0, payload, 6 + length};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ClientFrameRead read = ClientFrameRead::from(bytes);
    const Expected expected = decode(bytes);
    require(read.outcome == expected.outcome, "the outcome RFC 6455 gives");
    if (read.outcome == ClientFrameRead::Outcome::Refused)
        require(quint16(read.refusal) == expected.refusal, "the close code RFC 6455 gives");
    if (read.outcome == ClientFrameRead::Outcome::Frame) {
        require(read.size == expected.size && read.frame.payload == expected.payload, "the frame as sent");
        // One byte fewer must not read as a frame, and the frame's own bytes alone must read to
        // the same size, so bytes after it do not move where it ends.
        require(ClientFrameRead::from(bytes.left(read.size - 1)).outcome != ClientFrameRead::Outcome::Frame,
                "a frame cut short is no frame");
        require(ClientFrameRead::from(bytes.left(read.size)).size == read.size,
                "bytes after it change nothing");
    }
    return 0;
}
