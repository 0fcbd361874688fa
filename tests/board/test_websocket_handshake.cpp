/*
 * Checks WebSocketHandshake against RFC 6455's sample key and against upgrade requests that
 * HttpHead::parse first turns into a head. answer gives either the raw bytes of a 101 reply, whose
 * accept value comes from the request's key, or an HttpReply refusal whose status and JSON "error"
 * message each row names. Rows start from one browser-like request and change one field, so each
 * refusal traces to that field alone. A 426 refusal must also carry the version the board speaks.
 */
#include "board/HttpHead.h"
#include "board/WebSocketHandshake.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace ardenza::board;

namespace {

// The key and its answer of RFC 6455's example (1.3).
const QByteArray SampleKey = QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ==");
const QByteArray SampleAccept = QByteArrayLiteral("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

// A handshake's head: the request line, the Host and these fields.
QByteArray head(const QByteArray& requestLine, const QByteArray& fields)
{
    // The head ends without the blank line that closes an HTTP head, so these rows also require
    // HttpHead::parse to take a head that stops at its last field.
    return requestLine + "\r\nHost: 127.0.0.1:8080\r\n" + fields;
}

// Every row edits this request, and each keeps SampleKey unless it is the key being tested, so
// each 101 reply carries SampleAccept; the extensions offer is declined, as the expected reply
// names none.
const QByteArray Chromium =
    QByteArrayLiteral("Connection: Upgrade\r\nUpgrade: websocket\r\n"
                      "Origin: http://127.0.0.1:8080\r\nSec-WebSocket-Version: 13\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits");

} // namespace

class TestWebSocketHandshake : public QObject {
    Q_OBJECT
private slots:
    void acceptFor_isRfc6455sExample();
    void answer_data();
    void answer();
};

void TestWebSocketHandshake::acceptFor_isRfc6455sExample()
{
    // acceptFor must turn the sample key into the sample answer, the value a client checks in the
    // reply.
    QCOMPARE(WebSocketHandshake::acceptFor(SampleKey), SampleAccept);
}

void TestWebSocketHandshake::answer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // of a refusal
    QTest::addColumn<QByteArray>("versionField");

    const QByteArray get = "GET /events HTTP/1.1";
    QTest::newRow("Chromium's") << head(get, Chromium) << 101 << QString() << QByteArray();
    // The Connection field is read as a comma-separated list of tokens, matched without regard to
    // case.
    QTest::newRow("Connection among others, in another case")
        << head(get, QByteArray(Chromium).replace("Connection: Upgrade", "Connection: keep-alive, UPGRADE"))
        << 101 << QString() << QByteArray();
    QTest::newRow("HTTP/1.0") << head("GET /events HTTP/1.0", Chromium) << 400
                              << "that is no WebSocket handshake the board reads: it is not HTTP/1.1"
                              << QByteArray();
    QTest::newRow("no Connection: Upgrade")
        << head(get, QByteArray(Chromium).replace("Connection: Upgrade", "Connection: keep-alive")) << 400
        << "that is no WebSocket handshake the board reads: its Connection field does not name Upgrade"
        << QByteArray();
    // Upgraded must not pass as containing Upgrade: the token is compared whole.
    QTest::newRow("Connection: Upgraded")
        << head(get, QByteArray(Chromium).replace("Connection: Upgrade", "Connection: Upgraded")) << 400
        << "that is no WebSocket handshake the board reads: its Connection field does not name Upgrade"
        << QByteArray();
    QTest::newRow("no version")
        << head(get, QByteArray(Chromium).replace("Sec-WebSocket-Version: 13\r\n", "")) << 400
        << "that is no WebSocket handshake the board reads: it has no Sec-WebSocket-Version" << QByteArray();
    // An unsupported version gets 426 with a Sec-WebSocket-Version field naming 13, the only row
    // whose versionField is not empty.
    QTest::newRow("version 8") << head(get, QByteArray(Chromium).replace("Sec-WebSocket-Version: 13",
                                                                         "Sec-WebSocket-Version: 8"))
                               << 426 << "the board speaks WebSocket version 13 only" << QByteArray("13");
    // The key field stays but is empty, and gets the same refusal as a malformed key.
    QTest::newRow("no key") << head(get, QByteArray(Chromium).replace(SampleKey, "")) << 400
                            << "that is no WebSocket handshake the board reads: its Sec-WebSocket-Key is not "
                               "16 bytes in base64"
                            << QByteArray();
    // Fifteen bytes give 20 base64 characters while 16 bytes give 24 with two '=' of padding, so
    // both this key and the unpadded 22-character one fail the 16-byte rule.
    QTest::newRow("a key of 15 bytes")
        << head(get, QByteArray(Chromium).replace(SampleKey, QByteArray(15, 'k').toBase64())) << 400
        << "that is no WebSocket handshake the board reads: its Sec-WebSocket-Key is not 16 bytes in base64"
        << QByteArray();
    QTest::newRow("a key that is no base64")
        << head(get, QByteArray(Chromium).replace(SampleKey, "dGhlIHNhbXBsZSBub25jZQ!!")) << 400
        << "that is no WebSocket handshake the board reads: its Sec-WebSocket-Key is not 16 bytes in base64"
        << QByteArray();
    QTest::newRow("a key without its padding")
        << head(get, QByteArray(Chromium).replace(SampleKey, "dGhlIHNhbXBsZSBub25jZQ")) << 400
        << "that is no WebSocket handshake the board reads: its Sec-WebSocket-Key is not 16 bytes in base64"
        << QByteArray();
}

void TestWebSocketHandshake::answer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QByteArray, versionField);

    // Every row must parse, so each refusal comes from the handshake rules and not from the head.
    const std::optional<HttpHead> parsed = HttpHead::parse(bytes);
    QVERIFY(parsed);
    // Either the bytes of the 101 reply to write before frames start, or an HttpReply to send as
    // an ordinary refusal.
    const std::variant<QByteArray, HttpReply> answer = WebSocketHandshake::answer(*parsed);
    if (status == 101) {
        // Neither an extension nor a subprotocol: the board's frames are plain.
        QCOMPARE(std::get<QByteArray>(answer),
                 "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " +
                     SampleAccept + "\r\n\r\n");
        return;
    }
    const HttpReply& refusal = std::get<HttpReply>(answer);
    QCOMPARE(refusal.status, status);
    // The refusal's body is JSON whose "error" string each row gives in full.
    QCOMPARE(QJsonDocument::fromJson(refusal.body).object().value(QStringLiteral("error")).toString(),
             message);
    // A missing Sec-WebSocket-Version header reads as an empty QByteArray, matching the rows that
    // expect none.
    const auto field = std::find_if(refusal.headers.begin(), refusal.headers.end(),
                                    [](const auto& f) { return f.first == "Sec-WebSocket-Version"; });
    QCOMPARE(field == refusal.headers.end() ? QByteArray() : field->second, versionField);
}

QTEST_APPLESS_MAIN(TestWebSocketHandshake)
#include "test_websocket_handshake.moc"
