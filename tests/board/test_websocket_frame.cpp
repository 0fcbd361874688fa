/*
 * Checks the board's WebSocket frame code from both sides: ClientFrameRead::from against masked
 * client bytes, and WebSocketFrame's encoders against exact server bytes. Client rows are built by
 * clientFrame, which masks each payload with one fixed key, so a frame's size is its header plus
 * four mask bytes plus its payload. Only a Frame row has its opcode, payload and consumed size
 * checked, and then every shorter prefix of its bytes must read as Incomplete. Server rows compare
 * hex, so a mismatch shows byte by byte.
 */
#include "board/WebSocketFrame.h"

#include <QTest>

using namespace ardenza::board;
using Outcome = ClientFrameRead::Outcome;

// These declarations let the enums sit in QTest data columns and be read back by QFETCH.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(WebSocketOpcode)
Q_DECLARE_METATYPE(CloseCode)

namespace {

// A fixed four-byte masking key, so every frame built here is the same on each run and its size is
// predictable.
const QByteArray Mask = QByteArray::fromHex("37fa213d");

// A client frame: its first byte, the mask bit with the length's byte, the
// longer length when there is one, the mask, and the payload masked.
QByteArray clientFrame(quint8 first, const QByteArray& payload, const QByteArray& longerLength = {})
{
    QByteArray frame(1, char(first));
    // The mask bit is set, as client frames need, over a seven-bit length: the payload size itself
    // when no longer length is given, else 126 for a two-byte longer length or 127 for an
    // eight-byte one. Nothing here checks that a short payload fits in seven bits or that a longer
    // length agrees with the payload.
    frame.append(
        char(0x80 | (longerLength.isEmpty() ? payload.size() : (longerLength.size() == 2 ? 126 : 127))));
    frame += longerLength + Mask;
    // Each payload byte is XORed with the mask byte at its index modulo 4, so payload byte 5 uses
    // Mask[1].
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ Mask[i % 4]));
    return frame;
}

} // namespace

class TestWebSocketFrame : public QObject {
    Q_OBJECT
private slots:
    void clientFrames_data();
    void clientFrames();
    void serverFrames_data();
    void serverFrames();
};

void TestWebSocketFrame::clientFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<WebSocketOpcode>("opcode");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<CloseCode>("refusal");

    // The refusal column of a whole frame's row holds ProtocolError only because every row needs a
    // value; clientFrames reads it for refused rows alone.
    const auto frame = [](const char* name, const QByteArray& bytes, WebSocketOpcode opcode,
                          const QByteArray& payload, qsizetype size) {
        QTest::newRow(name) << bytes << Outcome::Frame << opcode << payload << size
                            << CloseCode::ProtocolError;
    };
    // Refused and incomplete rows fill opcode, payload and size with placeholders that
    // clientFrames never compares.
    const auto refused = [](const char* name, const QByteArray& bytes, CloseCode code) {
        QTest::newRow(name) << bytes << Outcome::Refused << WebSocketOpcode::Close << QByteArray()
                            << qsizetype(0) << code;
    };
    const auto incomplete = [](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << bytes << Outcome::Incomplete << WebSocketOpcode::Close << QByteArray()
                            << qsizetype(0) << CloseCode::ProtocolError;
    };
    // The largest payload a seven-bit length can state, and the largest control frame these rows
    // accept.
    const QByteArray longest(125, 'p');

    // The expected size is the whole frame: one byte, one length byte, four mask bytes and the
    // payload, so "hi" gives 1 + 1 + 4 + 2 = 8.
    frame("ping", clientFrame(0x89, "hi"), WebSocketOpcode::Ping, "hi", 8);
    frame("empty ping", clientFrame(0x89, {}), WebSocketOpcode::Ping, {}, 6);
    frame("ping of 125 bytes", clientFrame(0x89, longest), WebSocketOpcode::Ping, longest, 131);
    frame("pong nobody asked for", clientFrame(0x8a, "x"), WebSocketOpcode::Pong, "x", 7);
    frame("close 1000", clientFrame(0x88, QByteArray::fromHex("03e8")), WebSocketOpcode::Close,
          QByteArray::fromHex("03e8"), 8);
    frame("close 1001 with a reason", clientFrame(0x88, QByteArray::fromHex("03e9") + "bye"),
          WebSocketOpcode::Close, QByteArray::fromHex("03e9") + "bye", 11);
    frame("close with a reason in UTF-8", clientFrame(0x88, QByteArray::fromHex("03e8636166c3a9")),
          WebSocketOpcode::Close, QByteArray::fromHex("03e8636166c3a9"), 13);
    frame("close without a code", clientFrame(0x88, {}), WebSocketOpcode::Close, {}, 6);
    frame("close 4999, a private code", clientFrame(0x88, QByteArray::fromHex("1387")),
          WebSocketOpcode::Close, QByteArray::fromHex("1387"), 8);
    // Two frames back to back: the read takes only the first, and its size of 7 marks where the
    // second begins.
    frame("two pings: the first", clientFrame(0x89, "a") + clientFrame(0x89, "b"), WebSocketOpcode::Ping, "a",
          7);

    incomplete("nothing", {});
    incomplete("a ping's first byte", "\x89");
    incomplete("a ping without its last byte", clientFrame(0x89, "hi").chopped(1));

    // The second byte lacks the mask bit, so the frame is refused though it is otherwise whole.
    refused("unmasked ping", QByteArray::fromHex("89026869"), CloseCode::ProtocolError);
    refused("unmasked close", QByteArray::fromHex("880203e8"), CloseCode::ProtocolError);
    // Text, binary and continuation frames are whole and masked yet refused with UnsupportedData,
    // not ProtocolError: the reader takes control frames only.
    refused("text", clientFrame(0x81, "x"), CloseCode::UnsupportedData);
    refused("binary", clientFrame(0x82, "x"), CloseCode::UnsupportedData);
    refused("text, the first of its fragments", clientFrame(0x01, "x"), CloseCode::UnsupportedData);
    refused("a continuation", clientFrame(0x80, "x"), CloseCode::UnsupportedData);
    // Only the first byte and a length byte of 127 are given, and a refusal is still expected, so
    // the data opcode is judged before the eight-byte length or the mask arrive.
    refused("text of 2^62 bytes, at its first two bytes", QByteArray::fromHex("81ff"),
            CloseCode::UnsupportedData);
    refused("unmasked text", QByteArray::fromHex("810178"), CloseCode::ProtocolError);
    // 0x09 is a ping with FIN clear, and a control frame may not be fragmented.
    refused("ping in fragments", clientFrame(0x09, "hi"), CloseCode::ProtocolError);
    // A ping needing the two-byte length form is refused by its size even though it is masked and
    // whole.
    refused("ping of 126 bytes", clientFrame(0x89, QByteArray(126, 'p'), QByteArray::fromHex("007e")),
            CloseCode::ProtocolError);
    // Refused by the form of its length alone, since the eight-byte length states just 2.
    refused("ping with a 64-bit length", clientFrame(0x89, "hi", QByteArray::fromHex("0000000000000002")),
            CloseCode::ProtocolError);
    // Reserved bits set, with no extension agreed, are refused whatever the opcode.
    refused("compressed text (RSV1)", clientFrame(0xc1, "x"), CloseCode::ProtocolError);
    refused("ping with RSV3", clientFrame(0x99, "x"), CloseCode::ProtocolError);
    refused("opcode 3, reserved for data", clientFrame(0x83, "x"), CloseCode::ProtocolError);
    refused("opcode 0xB, reserved for control", clientFrame(0x8b, "x"), CloseCode::ProtocolError);
    // A close payload is either empty or starts with a two-byte code, so a single byte is refused.
    refused("close of one byte", clientFrame(0x88, "\x03"), CloseCode::ProtocolError);
    refused("close 999", clientFrame(0x88, QByteArray::fromHex("03e7")), CloseCode::ProtocolError);
    // The reason after the code must be valid UTF-8: a stray 0xff byte, an encoded surrogate or a
    // character cut short all give InvalidData.
    refused("close with a reason that is not UTF-8", clientFrame(0x88, QByteArray::fromHex("03e8ff")),
            CloseCode::InvalidData);
    refused("close with a surrogate in its reason", clientFrame(0x88, QByteArray::fromHex("03e8eda080")),
            CloseCode::InvalidData);
    refused("close with its reason cut in a character", clientFrame(0x88, QByteArray::fromHex("03e8c3")),
            CloseCode::InvalidData);
    // Codes RFC 6455 keeps for local use, never to appear in a frame, are refused.
    refused("close 1005, never sent", clientFrame(0x88, QByteArray::fromHex("03ed")),
            CloseCode::ProtocolError);
    refused("close 1015, never sent", clientFrame(0x88, QByteArray::fromHex("03f7")),
            CloseCode::ProtocolError);
    refused("close 2000, reserved", clientFrame(0x88, QByteArray::fromHex("07d0")), CloseCode::ProtocolError);
    // 5000 lies just past 4999, which the private-code row accepts.
    refused("close 5000", clientFrame(0x88, QByteArray::fromHex("1388")), CloseCode::ProtocolError);
}

void TestWebSocketFrame::clientFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    QFETCH(WebSocketOpcode, opcode);
    QFETCH(QByteArray, payload);
    QFETCH(qsizetype, size);
    QFETCH(CloseCode, refusal);

    // from reads at the start of the buffer and reports its outcome, the frame, a refusal code and
    // how many bytes it took.
    const ClientFrameRead read = ClientFrameRead::from(bytes);
    QCOMPARE(read.outcome, outcome);
    if (outcome == Outcome::Refused)
        QCOMPARE(read.refusal, refusal);
    if (outcome != Outcome::Frame)
        return;
    QCOMPARE(read.frame.opcode, opcode);
    QCOMPARE(read.frame.payload, payload);
    QCOMPARE(read.size, size);
    // However the frame arrives, it is only taken whole.
    for (qsizetype part = 0; part < size; ++part)
        QCOMPARE(ClientFrameRead::from(bytes.left(part)).outcome, Outcome::Incomplete);
}

void TestWebSocketFrame::serverFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected"); // the whole frame, or its head for long ones

    QTest::newRow("text, RFC 6455's example")
        << WebSocketFrame::encode(WebSocketOpcode::Text, "Hello") << QByteArray::fromHex("810548656c6c6f");
    // textHeader gives only a text frame's head: lengths up to 125 fit the second byte, 126 to
    // 65535 take 0x7e and two bytes, 65536 upward take 0x7f and eight bytes, in network order, and
    // the mask bit stays clear.
    QTest::newRow("empty text") << WebSocketFrame::textHeader(0) << QByteArray::fromHex("8100");
    QTest::newRow("text of 125 bytes") << WebSocketFrame::textHeader(125) << QByteArray::fromHex("817d");
    QTest::newRow("text of 126 bytes") << WebSocketFrame::textHeader(126) << QByteArray::fromHex("817e007e");
    QTest::newRow("text of 65535 bytes")
        << WebSocketFrame::textHeader(65535) << QByteArray::fromHex("817effff");
    QTest::newRow("text of 65536 bytes")
        << WebSocketFrame::textHeader(65536) << QByteArray::fromHex("817f0000000000010000");
    QTest::newRow("pong") << WebSocketFrame::encode(WebSocketOpcode::Pong, "hi")
                          << QByteArray::fromHex("8a026869");
    // A close payload is the two-byte code followed by the reason in UTF-8, so its length 04
    // counts the code plus "no".
    QTest::newRow("close with a reason")
        << WebSocketFrame::close(CloseCode::PolicyViolated, QStringLiteral("no"))
        << QByteArray::fromHex("880403f06e6f");
    // Without a reason the close carries the code alone, length 2.
    QTest::newRow("close, protocol error")
        << WebSocketFrame::close(CloseCode::ProtocolError) << QByteArray::fromHex("880203ea");
    QTest::newRow("close, data the board does not read")
        << WebSocketFrame::close(CloseCode::UnsupportedData) << QByteArray::fromHex("880203eb");
}

void TestWebSocketFrame::serverFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);

    // Comparing hex makes a failing row show both byte strings readably.
    QCOMPARE(frame.toHex(), expected.toHex());
}

// No QApplication is created, as these tests need none; the moc include supplies the Q_OBJECT code
// for a class defined in this .cpp file.
QTEST_APPLESS_MAIN(TestWebSocketFrame)
#include "test_websocket_frame.moc"
