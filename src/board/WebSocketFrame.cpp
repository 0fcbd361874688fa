/*
 * Builds the board's frames and reads a client's. encode, textHeader and close share frameHeader,
 * which writes a final frame's opcode byte and its length in the shortest form.
 * ClientFrameRead::from judges a client frame by its first two bytes, waits for the rest, unmasks
 * the payload and checks a close's code and UTF-8 reason.
 */
#include "board/WebSocketFrame.h"

#include <QStringDecoder>
#include <QtEndian>

namespace ardenza::board {
namespace {

constexpr quint8 Final = 0x80;
constexpr quint8 ReservedBits = 0x70;
constexpr quint8 OpcodeBits = 0x0f;
constexpr quint8 Masked = 0x80;
constexpr quint8 LengthBits = 0x7f;
// A length byte of 126 means a 16-bit length follows, and 127 a 64-bit one.
constexpr quint8 Length16 = 126;
constexpr quint8 Length64 = 127;
constexpr qsizetype MaskBytes = 4;

bool isControl(quint8 opcode)
{
    return opcode == quint8(WebSocketOpcode::Close) || opcode == quint8(WebSocketOpcode::Ping) ||
           opcode == quint8(WebSocketOpcode::Pong);
}

bool isData(quint8 opcode)
{
    return opcode == quint8(WebSocketOpcode::Continuation) || opcode == quint8(WebSocketOpcode::Text) ||
           opcode == quint8(WebSocketOpcode::Binary);
}

// The codes a peer may send (RFC 6455 7.4, and the IANA registry's 1012 to 1014).
bool isSendableCloseCode(quint16 code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// A close's payload is empty or a code and a reason.
bool isCloseBody(const QByteArray& payload)
{
    if (payload.isEmpty())
        return true;
    // A one-byte payload is refused, since it cannot hold a code.
    return payload.size() >= 2 && isSendableCloseCode(qFromBigEndian<quint16>(payload.constData()));
}

// A close's reason is UTF-8 (RFC 6455 5.5.1, 8.1).
bool isUtf8(const QByteArray& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(text); // the check is in the decoding
    return !decoder.hasError();
}

ClientFrameRead refused(CloseCode code)
{
    return {ClientFrameRead::Outcome::Refused, {}, 0, code};
}

// A final frame's first bytes, with the length in the shortest of its three forms.
QByteArray frameHeader(WebSocketOpcode opcode, qsizetype payloadSize)
{
    QByteArray header(1, char(Final | quint8(opcode)));
    // For example, 125 bytes fits the second byte; 300 gives 126 plus two bytes; 70000 gives 127
    // plus eight bytes, written at offset 2, after the opcode byte and the marker.
    if (payloadSize < Length16) {
        header.append(char(payloadSize));
    } else if (payloadSize <= 0xffff) {
        header.append(char(Length16));
        header.append(2, '\0');
        qToBigEndian(quint16(payloadSize), header.data() + 2);
    } else {
        header.append(char(Length64));
        header.append(8, '\0');
        qToBigEndian(quint64(payloadSize), header.data() + 2);
    }
    return header;
}

} // namespace

QByteArray WebSocketFrame::textHeader(qsizetype payloadSize)
{
    return frameHeader(WebSocketOpcode::Text, payloadSize);
}

QByteArray WebSocketFrame::encode(WebSocketOpcode opcode, const QByteArray& payload)
{
    return frameHeader(opcode, payload.size()) + payload;
}

QByteArray WebSocketFrame::close(CloseCode code, const QString& reason)
{
    QByteArray payload(2, '\0');
    qToBigEndian(quint16(code), payload.data());
    // The reason follows the code as UTF-8, with nothing to keep it within 125 bytes.
    return encode(WebSocketOpcode::Close, payload + reason.toUtf8());
}

ClientFrameRead ClientFrameRead::from(const QByteArray& bytes)
{
    // With fewer than two bytes, it returns the default Incomplete.
    if (bytes.size() < 2)
        return {};
    const auto first = quint8(bytes[0]);
    const auto second = quint8(bytes[1]);
    const quint8 opcode = first & OpcodeBits;
    // These checks come before the data check, so an unknown opcode gets 1002 and not 1003.
    if ((first & ReservedBits) != 0 || !(second & Masked) || !(isControl(opcode) || isData(opcode)))
        return refused(CloseCode::ProtocolError);
    if (isData(opcode))
        return refused(CloseCode::UnsupportedData);
    // A control frame is final, and its length fits the first length field.
    const qsizetype length = second & LengthBits;
    // A length above 125 covers the 126 and 127 markers too, so no extended length is ever read.
    if (!(first & Final) || length > WebSocketFrame::MaxControlPayload)
        return refused(CloseCode::ProtocolError);
    // For example, a 5-byte ping needs 2 + 4 + 5 = 11 bytes before it is taken.
    const qsizetype size = 2 + MaskBytes + length;
    if (bytes.size() < size)
        return {};
    QByteArray payload = bytes.mid(2 + MaskBytes, length);
    for (qsizetype i = 0; i < length; ++i)
        payload[i] = char(payload[i] ^ bytes[2 + i % MaskBytes]);
    const auto control = WebSocketOpcode(opcode);
    if (control == WebSocketOpcode::Close && !isCloseBody(payload))
        return refused(CloseCode::ProtocolError);
    // For an empty close, mid(2) is empty and passes.
    if (control == WebSocketOpcode::Close && !isUtf8(payload.mid(2)))
        return refused(CloseCode::InvalidData);
    // The refusal field means nothing when the outcome is Frame.
    return {Outcome::Frame, {control, payload}, size, CloseCode::ProtocolError};
}

} // namespace ardenza::board
