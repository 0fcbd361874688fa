/*
 * Checks a request head in a fixed order: HTTP/1.1, a Connection field naming Upgrade, a
 * Sec-WebSocket-Version field, version 13, and a 16-byte base64 key. It returns either the 101
 * answer's bytes or the refusal for the first check that fails. The accept value is SHA-1 of the
 * key with the GUID appended, in base64.
 */
#include "board/WebSocketHandshake.h"

#include "board/HttpHead.h"

#include <QCryptographicHash>

#include <algorithm>

namespace ardenza::board {
namespace {

// Appended to every key before it is hashed (RFC 6455 1.3).
constexpr char KeyGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr qsizetype KeyBytes = 16;
const QByteArray Version = QByteArrayLiteral("13");

// The field is a comma-separated list of tokens; Upgrade must be one of them.
bool connectionAsksForUpgrade(const QByteArray& field)
{
    const QList<QByteArray> tokens = field.split(',');
    return std::any_of(tokens.begin(), tokens.end(), [](const QByteArray& token) {
        // "keep-alive, Upgrade" passes: each token is trimmed and compared without regard to case.
        return token.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0;
    });
}

bool isKey(const QByteArray& key)
{
    const auto decoded = QByteArray::fromBase64Encoding(key, QByteArray::Base64Encoding |
                                                                 QByteArray::AbortOnBase64DecodingErrors);
    // The key must re-encode to the very text sent; 16 bytes always encode as 24 characters ending
    // in "==".
    return decoded && decoded.decoded.size() == KeyBytes && decoded.decoded.toBase64() == key;
}

HttpReply refusal(const char* lack)
{
    return HttpReply::error(
        400, QStringLiteral("that is no WebSocket handshake the board reads: %1").arg(QLatin1String(lack)));
}

} // namespace

std::variant<QByteArray, HttpReply> WebSocketHandshake::answer(const HttpHead& head)
{
    if (!head.isHttp11())
        return refusal("it is not HTTP/1.1");
    if (!connectionAsksForUpgrade(head.value("connection")))
        return refusal("its Connection field does not name Upgrade");
    // A missing version gets 400; only a version that is present but different gets 426.
    if (!head.has("sec-websocket-version"))
        return refusal("it has no Sec-WebSocket-Version");
    if (head.value("sec-websocket-version") != Version) {
        HttpReply reply = HttpReply::upgradeRequired(
            QStringLiteral("the board speaks WebSocket version %1 only").arg(QLatin1String(Version)));
        reply.headers.append({"Sec-WebSocket-Version", Version});
        return reply;
    }
    const QByteArray key = head.value("sec-websocket-key");
    if (!isKey(key))
        return refusal("its Sec-WebSocket-Key is not 16 bytes in base64");
    return QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: ") +
           acceptFor(key) + "\r\n\r\n";
}

QByteArray WebSocketHandshake::acceptFor(const QByteArray& key)
{
    // The key is hashed as the text sent, not as its decoded bytes.
    return QCryptographicHash::hash(key + KeyGuid, QCryptographicHash::Sha1).toBase64();
}

} // namespace ardenza::board
