#pragma once

#include "board/HttpReply.h"

#include <QByteArray>

#include <variant>

// The opening handshake of RFC 6455 on a request head the board has read:
// the answer that makes the connection a WebSocket, or the HTTP answer that
// refuses it. No subprotocol and no extension is agreed: the board sends
// plain text frames.
namespace ardenza::board {

struct HttpHead;

struct WebSocketHandshake {
    // The 101 answer's bytes, or the refusal (400; 426 for another version).
    static std::variant<QByteArray, HttpReply> answer(const HttpHead& head);
    // Sec-WebSocket-Accept for a Sec-WebSocket-Key.
    static QByteArray acceptFor(const QByteArray& key);
};

} // namespace ardenza::board
