#pragma once

#include <QByteArray>
#include <QString>

// The frames of RFC 6455 as the board speaks them: it sends unmasked
// frames, and of what a page sends it reads only pings and closes, masked
// and whole in one frame. Anything else ends the connection, so that a
// client never makes the board hold more than one small frame of its.
namespace ardenza::board {

enum class WebSocketOpcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// The status codes the board sends; a close from a page is answered with its own code.
enum class CloseCode : quint16 {
    Normal = 1000,
    ProtocolError = 1002,   // unmasked, reserved bits, unknown opcode, a control frame split or too long
    UnsupportedData = 1003, // text, binary or continuation: the board reads nothing from its page
    InvalidData = 1007,     // a close whose reason is not UTF-8
    PolicyViolated = 1008,  // another page, or too many
};

struct WebSocketFrame {
    WebSocketOpcode opcode = WebSocketOpcode::Close;
    QByteArray payload; // unmasked

    // A control frame's payload is at most this; it is all the board reads of a frame.
    static constexpr qsizetype MaxControlPayload = 125;
    // A client's control frame whole: two bytes, the mask and the payload.
    static constexpr qsizetype MaxClientFrameBytes = 2 + 4 + MaxControlPayload;

    // A server's frame, unmasked and final, as it goes on the wire.
    static QByteArray encode(WebSocketOpcode opcode, const QByteArray& payload);
    // Only the header of a text frame, to go ahead of its payload.
    static QByteArray textHeader(qsizetype payloadSize);
    // The board's reasons are its own short texts: they fit a control frame.
    static QByteArray close(CloseCode code, const QString& reason = {});
};

// The first client frame in some bytes read from the connection.
struct ClientFrameRead {
    enum class Outcome { Incomplete, Frame, Refused };

    Outcome outcome = Outcome::Incomplete;
    WebSocketFrame frame;                         // with Frame
    qsizetype size = 0;                           // the bytes it took, with Frame
    CloseCode refusal = CloseCode::ProtocolError; // with Refused: the connection ends with this

    // A data frame is refused at its first two bytes, before its length is read.
    static ClientFrameRead from(const QByteArray& bytes);
};

} // namespace ardenza::board
