// A handshake's head: the answer is a 101 with the key's accept, or a refusal
// of 400 or 426, never anything between.
#include "FuzzRequire.h"

#include "board/HttpHead.h"
#include "board/WebSocketHandshake.h"

#include <variant>

using namespace ardenza::board;
using ardenza::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<HttpHead> head = HttpHead::parse(bytes);
    if (!head)
        return 0;
    const std::variant<QByteArray, HttpReply> answer = WebSocketHandshake::answer(*head);
    // An accepted upgrade comes back as the reply's raw bytes, a refusal as an HttpReply.
    if (const auto* accepted = std::get_if<QByteArray>(&answer)) {
        require(head->isHttp11(), "only HTTP/1.1 is upgraded");
        require(accepted->startsWith("HTTP/1.1 101 Switching Protocols\r\n"), "a 101");
        // The accept header must be exactly the one acceptFor derives from the head's
        // sec-websocket-key value.
        require(accepted->contains("Sec-WebSocket-Accept: " +
                                   WebSocketHandshake::acceptFor(head->value("sec-websocket-key")) + "\r\n"),
                "the key's accept");
        // A single blank line, and only at the very end: no body and no second head.
        require(accepted->endsWith("\r\n\r\n") && accepted->count("\r\n\r\n") == 1, "one head");
    } else {
        const HttpReply& refusal = std::get<HttpReply>(answer);
        // Refusals are limited to 400 and 426, and each must still give bytes to send.
        require(refusal.status == 400 || refusal.status == 426, "a refusal of 400 or 426");
        require(!refusal.wire().isEmpty(), "a refusal on the wire");
    }
    return 0;
}
