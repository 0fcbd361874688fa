/*
 * Drives the board's event WebSocket at the byte level and checks what it answers. RawEventClient
 * opens a plain TCP socket, writes the handshake from the support helpers plus any extra bytes in
 * that same write, and then collects every byte the board sends. frames() strips the 101 answer's
 * head, so tests compare the frames alone. Each test gets its own BoardServer, started in init()
 * with the port read from address() and dropped in cleanup(). Tests check connectionCount() or
 * eventClientCount() to see whether the board let go of the connection or kept it.
 */
#include "support/BoardClient.h"
#include "support/ProcessMemory.h"

#include "board/BoardServer.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>

using namespace ardenza::board;
using namespace ardenza::testing;

namespace {

// One masking key for every client frame keeps the expected bytes fixed; the board must unmask
// with it.
const QByteArray Mask = QByteArray::fromHex("a1b2c3d4");

// A masked client frame of a short payload.
QByteArray clientFrame(quint8 first, const QByteArray& payload)
{
    QByteArray frame(1, char(first));
    // The high bit marks the frame as masked and the low seven bits hold the length, so this works
    // only for payloads of at most 125 bytes; the 126-byte row builds its frame by hand for that
    // reason.
    frame += char(0x80 | payload.size()) + Mask;
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ Mask[i % 4]));
    return frame;
}

// An event connection written to byte for byte: what the board sends after
// its 101 answer, and whether it closed the connection.
class RawEventClient {
public:
    // True only when the socket connected, the whole answer head up to the blank line arrived, and
    // that answer is a 101. withTheHead goes in the same write as the handshake, so the board
    // finds frame bytes already behind the head in its first read.
    bool open(quint16 port, const QByteArray& withTheHead = {}, const QByteArray& origin = {})
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!spinUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }))
            return false;
        QByteArray head = eventHandshake(port);
        if (!origin.isEmpty())
            head.replace("http://127.0.0.1:" + QByteArray::number(port), origin);
        socket_.write(head + withTheHead);
        // Bytes read here may already include frames behind the head; they stay in received_ for
        // frames().
        return spinUntil([&] {
                   received_ += socket_.readAll();
                   return received_.contains("\r\n\r\n");
               }) &&
               received_.startsWith("HTTP/1.1 101 ");
    }

    void send(const QByteArray& bytes) { socket_.write(bytes); }

    // After the 101 answer's head.
    QByteArray frames() const { return received_.mid(received_.indexOf("\r\n\r\n") + 4); }

    // Until the board has sent this much, or closed the connection.
    bool waitFor(qsizetype frameBytes, int timeoutMs = 10000)
    {
        // Also returns once the connection closes, so a true result does not mean frameBytes
        // arrived; callers compare frames() afterwards.
        return spinUntil(
            [&] {
                received_ += socket_.readAll();
                return frames().size() >= frameBytes || closed();
            },
            timeoutMs);
    }

    bool waitForClose(int timeoutMs = 10000)
    {
        return spinUntil(
            [&] {
                // Drains the socket while waiting, so a close frame that comes just before the
                // disconnect still lands in received_.
                received_ += socket_.readAll();
                return closed();
            },
            timeoutMs);
    }

    bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }

private:
    QTcpSocket socket_;
    // Everything read since open(), the answer head included.
    QByteArray received_;
};

} // namespace

class TestBoardWebSocket : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clientFrames_data();
    void clientFrames();
    void refusal_unansweredIsCutOffAfterTheClosingTime();
    void pingsOfAClientThatDoesNotRead_waitInTheKernel();

private:
    std::unique_ptr<BoardServer> board_;
    quint16 port_ = 0;
};

void TestBoardWebSocket::init()
{
    // Neither fixture nor records: the board sends nothing of its own.
    board_ = std::make_unique<BoardServer>(BoardSettings{});
    QString error;
    QVERIFY2(board_->start(&error), qPrintable(error));
    port_ = board_->address().port;
}

void TestBoardWebSocket::cleanup()
{
    board_.reset();
}

void TestBoardWebSocket::clientFrames_data()
{
    QTest::addColumn<QByteArray>("withTheHead"); // sent in one write with the handshake
    QTest::addColumn<QByteArray>("after");       // then, byte by byte
    QTest::addColumn<QByteArray>("answer");      // what the board sends
    QTest::addColumn<bool>("closes");

    const QByteArray none;
    // Expected answers are unmasked RFC 6455 server frames: 0x8a is a final pong carrying the
    // ping's payload back, and 0x88 is a close whose two-byte payload is the status code.
    QTest::newRow("ping") << none << clientFrame(0x89, "hi") << QByteArray::fromHex("8a026869") << false;
    QTest::newRow("ping with the head")
        << clientFrame(0x89, "hi") << none << QByteArray::fromHex("8a026869") << false;
    // Both pings arrive in the handshake's write; each gets its own pong, in order.
    QTest::newRow("two pings with the head") << clientFrame(0x89, "a") + clientFrame(0x89, "b") << none
                                             << QByteArray::fromHex("8a01618a0162") << false;
    // A pong nobody asked for is ignored, so only the ping after it is answered.
    QTest::newRow("a pong nobody asked for, then a ping")
        << none << clientFrame(0x8a, "x") + clientFrame(0x89, "y") << QByteArray::fromHex("8a0179") << false;
    QTest::newRow("close 1000") << none << clientFrame(0x88, QByteArray::fromHex("03e8"))
                                << QByteArray::fromHex("880203e8") << true;
    // The reason text is dropped from the echo; only the code 0x0fa0, 4000, goes back.
    QTest::newRow("close 4000 with a reason, answered with its code")
        << none << clientFrame(0x88, QByteArray::fromHex("0fa0") + "gone") << QByteArray::fromHex("88020fa0")
        << true;
    // An empty close is answered with an empty close.
    QTest::newRow("close without a code")
        << none << clientFrame(0x88, {}) << QByteArray::fromHex("8800") << true;
    // Data frames are not accepted: a text frame, whole or in fragments, is answered with close
    // 1003 (0x03eb) and the connection ends.
    QTest::newRow("text") << none << clientFrame(0x81, "{}") << QByteArray::fromHex("880203eb") << true;
    QTest::newRow("text in fragments")
        << none << clientFrame(0x01, "{") + clientFrame(0x80, "}") << QByteArray::fromHex("880203eb") << true;
    // Only the head of a frame is sent, declaring 0x05f5e100 (100,000,000) bytes in the 64-bit
    // length form; the board must refuse on the length alone, without waiting for the payload.
    QTest::newRow("binary of 100 MB, at its head")
        << none << QByteArray::fromHex("82ff0000000005f5e100") + Mask << QByteArray::fromHex("880203eb")
        << true;
    // These rows are answered with 1002 (0x03ea): an unmasked client frame, a control frame longer
    // than 125 bytes, a ping without the final bit, and a close carrying 1005, a code that must
    // not appear in a frame.
    QTest::newRow("unmasked ping") << none << QByteArray::fromHex("89026869")
                                   << QByteArray::fromHex("880203ea") << true;
    QTest::newRow("ping of 126 bytes")
        << none << QByteArray::fromHex("89fe007e") + Mask + QByteArray(126, 'p')
        << QByteArray::fromHex("880203ea") << true;
    QTest::newRow("ping in fragments")
        << none << clientFrame(0x09, "hi") << QByteArray::fromHex("880203ea") << true;
    // A reason that is not valid UTF-8 is answered with 1007 (0x03ef).
    QTest::newRow("close with a reason that is not UTF-8")
        << none << clientFrame(0x88, QByteArray::fromHex("03e8") + "caf\xe9")
        << QByteArray::fromHex("880203ef") << true;
    QTest::newRow("close 1005") << none << clientFrame(0x88, QByteArray::fromHex("03ed"))
                                << QByteArray::fromHex("880203ea") << true;
}

// The bytes in after go one per write with a 1 ms pause, so the board must assemble frames across
// many reads.
void TestBoardWebSocket::clientFrames()
{
    QFETCH(QByteArray, withTheHead);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);

    RawEventClient client;
    QVERIFY(client.open(port_, withTheHead));
    for (const char byte : after) {
        client.send(QByteArray(1, byte));
        QTest::qWait(1);
    }
    QVERIFY(client.waitFor(answer.size()));
    if (closes)
        QVERIFY(client.waitForClose());
    else
        QTest::qWait(200); // anything more would come now
    // Compared as hex so that a mismatch prints readably.
    QCOMPARE(client.frames().toHex(), answer.toHex());
    QCOMPARE(client.closed(), closes);
    // The board's count changes only after it handles the disconnect, so it is polled rather than
    // read once.
    QVERIFY(spinUntil([&] { return board_->connectionCount() == (closes ? 0 : 1); }));
}

// A handshake from another origin still gets its 101, then a close with code 1008 (0x03f0) and a
// reason. The board then waits for the client's close, which this client never sends.
void TestBoardWebSocket::refusal_unansweredIsCutOffAfterTheClosingTime()
{
    RawEventClient client;
    QVERIFY(client.open(port_, {}, "http://evil.example"));
    QElapsedTimer clock;
    clock.start();
    const QByteArray reason = "only the board's own page, at /events";
    // Two header bytes, the two-byte code and 37 bytes of reason make 41; the length byte 2 + 37 =
    // 39 fits the 7-bit form.
    QVERIFY(client.waitFor(4 + reason.size()));
    QCOMPARE(client.frames(),
             QByteArray::fromHex("88") + char(2 + reason.size()) + QByteArray::fromHex("03f0") + reason);
    // Right after the close frame the connection is still open, so the cut-off that follows comes
    // from the board's own timer.
    QVERIFY(!client.closed());
    // The board waits for the client's close a few seconds, then goes.
    QVERIFY(client.waitForClose(15000));
    qInfo("cut off after %lld ms", clock.elapsed());
    // The clock starts after the 101, so 3000 ms or more means the board waited before dropping
    // the connection.
    QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(spinUntil([&] { return board_->connectionCount() == 0; }));
}

// Passes only if the board stops taking pings in once its pongs cannot go out, instead of queueing
// pongs without bound.
void TestBoardWebSocket::pingsOfAClientThatDoesNotRead_waitInTheKernel()
{
    // A client that sends pings as fast as it can and reads none of the pongs.
    const int fd = openStalledEventSocket(port_);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    const timeval wait{0, 100000}; // for the sender to see that it is to stop
    // Without a send timeout the sender would block in send() once both kernels' buffers fill, and
    // join() would never return.
    QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait), 0);
    QVERIFY(spinUntil([&] { return board_->eventClientCount() == 1; }));

    QByteArray pings;
    for (int n = 0; n < 500; ++n)
        pings += clientFrame(0x89, QByteArray(125, 'p'));
    const qint64 residentBefore = residentKb();
    std::atomic<bool> stop = false;
    std::atomic<qint64> sent = 0;
    std::thread sender([&] {
        while (!stop) {
            const ssize_t taken = ::send(fd, pings.constData(), std::size_t(pings.size()), MSG_NOSIGNAL);
            // A timed-out send returns -1 and is skipped; only bytes the kernel took are counted.
            if (taken > 0)
                sent += taken;
        }
    });
    QTest::qWait(3000);
    stop = true;
    sender.join();
    // The board runs in this process, so resident growth covers the board's buffers.
    const qint64 grownKb = residentKb() - residentBefore;
    qInfo("%lld bytes of pings were taken in 3 s; this process grew by %lld kB", qint64(sent), grownKb);
    // The kernel's buffers on both sides and the few pongs the board holds; a
    // board that answered every ping would have taken them all in and held
    // the pongs.
    QVERIFY2(sent < 16 * 1024 * 1024, qPrintable(QString::number(sent)));
    QVERIFY2(grownKb < 4 * 1024, qPrintable(QString::number(grownKb)));
    // The stalled client is still connected and the board still answers HTTP, so it kept working.
    QCOMPARE(board_->eventClientCount(), 1);
    QCOMPARE(httpGet(port_, "/api/info").status, 200);
}

// GUILESS still makes a QCoreApplication, whose event loop the sockets and waits need.
QTEST_GUILESS_MAIN(TestBoardWebSocket)
#include "test_board_websocket.moc"
