/*
 * Checks the code that reads an HTTP request head. HeadScanner finds where the head ends in bytes
 * that arrive in pieces, HttpHead::parse reads the head without its blank line, and
 * Authority::parse reads a Host value. The scanner tests feed the same bytes whole and one byte at
 * a time, expecting the same end and a search that looks at each byte once. The authority tests
 * list the host texts that are accepted and refused.
 */
#include "board/Authority.h"
#include "board/HeadScanner.h"
#include "board/HttpHead.h"

#include <QTest>

using namespace ardenza::board;

// Lets HeadScanner::Outcome be a test data column.
Q_DECLARE_METATYPE(HeadScanner::Outcome)

namespace {

// Heads as browsers and tools send them, with the blank line.
const QByteArray ChromiumGet = QByteArrayLiteral(
    "GET /api/summary?by=day HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: keep-alive\r\n"
    "sec-ch-ua-platform: \"Linux\"\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0.0.0\r\n"
    "Accept: */*\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n"
    "Referer: http://127.0.0.1:8080/\r\nAccept-Encoding: gzip, deflate, br\r\n"
    "Accept-Language: en-US,en;q=0.9\r\n\r\n");
const QByteArray CurlGet =
    QByteArrayLiteral("GET /api/records.csv HTTP/1.1\r\nHost: localhost:8080\r\nUser-Agent: curl/7.88.1\r\n"
                      "Accept: */*\r\n\r\n");
// A WebSocket upgrade whose Host and Origin use a bracketed IPv6 address.
const QByteArray Handshake = QByteArrayLiteral(
    "GET /events HTTP/1.1\r\nHost: [::1]:8080\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
    "Origin: http://[::1]:8080\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
    "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");

// What a parsed head holds, as one text.
QString described(const std::optional<HttpHead>& head)
{
    // An empty optional, meaning a refused head, reads "none" so that rows can compare it.
    if (!head)
        return QStringLiteral("none");
    QStringList fields;
    for (const auto& [name, value] : head->fields)
        fields.append(QString::fromLatin1(name + '=' + value));
    // Method, target, minor version, the authority (or -:0 when there is none), and the fields as
    // name=value in their order.
    return QStringLiteral("%1 %2 1.%3 %4:%5 [%6]")
        .arg(QString::fromLatin1(head->method), QString::fromLatin1(head->target))
        .arg(head->minorVersion)
        .arg(head->authority ? head->authority->host : QStringLiteral("-"))
        .arg(head->authority ? head->authority->port : 0)
        .arg(fields.join(QLatin1Char(',')));
}

} // namespace

class TestHttpHead : public QObject {
    Q_OBJECT
private slots:
    void scanner_aByteAtATimeReadsAsWhole_data();
    void scanner_aByteAtATimeReadsAsWhole();
    void scanner_loneLineEndsEndTheSearch_data();
    void scanner_loneLineEndsEndTheSearch();
    void authority_data();
    void authority();
};

void TestHttpHead::scanner_aByteAtATimeReadsAsWhole_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("after"); // sent with the head's end, not part of it

    QTest::newRow("Chromium's fetch") << ChromiumGet << QByteArray();
    QTest::newRow("curl") << CurlGet << QByteArray();
    // A masked ping with no payload follows the handshake's blank line and must not be taken as
    // part of the head.
    QTest::newRow("a handshake with a ping after it") << Handshake << QByteArray::fromHex("8980a1b2c3d4");
    // A second blank line right after the first must not lengthen the head; the head ends at the
    // first \r\n\r\n.
    QTest::newRow("the shortest") << QByteArray("GET / HTTP/1.0\r\n\r\n") << QByteArray("\r\n\r\n");
}

void TestHttpHead::scanner_aByteAtATimeReadsAsWhole()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, after);

    const QByteArray sent = head + after;
    HeadScanner whole;
    // headSize counts the blank line, so it equals head.size() and leaves out after.
    QCOMPARE(whole.scan(sent), HeadScanner::Outcome::Ended);
    QCOMPARE(whole.headSize(), head.size());

    HeadScanner pieces;
    QByteArray read;
    HeadScanner::Outcome outcome = HeadScanner::Outcome::Incomplete;
    // read grows one byte per call and is rescanned whole; the loop stops at Ended, so read holds
    // exactly the head.
    for (qsizetype n = 0; n < sent.size() && outcome == HeadScanner::Outcome::Incomplete; ++n) {
        read += sent[n];
        outcome = pieces.scan(read);
    }
    QCOMPARE(outcome, HeadScanner::Outcome::Ended);
    QCOMPARE(pieces.headSize(), head.size());
    // Each byte is looked at once, however it came: the work grows with the head, not its square.
    QCOMPARE(pieces.searched(), head.size());
    QCOMPARE(whole.searched(), head.size());
    // Parse takes the head less its final \r\n\r\n; both ways must read alike.
    QCOMPARE(described(HttpHead::parse(read.left(pieces.headSize() - 4))),
             described(HttpHead::parse(head.chopped(4))));
    // Parse succeeds, so the comparison above is not between two "none"s.
    QVERIFY(HttpHead::parse(head.chopped(4)));
}

void TestHttpHead::scanner_loneLineEndsEndTheSearch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<HeadScanner::Outcome>("outcome");
    QTest::addColumn<qsizetype>("searched");

    using Outcome = HeadScanner::Outcome;
    // searched stops at the byte that decided: the LF at index 14 makes 15.
    QTest::newRow("LF alone") << QByteArray("GET / HTTP/1.1\nHost: a\n\n") << Outcome::BadLineEnd
                              << qsizetype(15);
    // A CR is judged by the byte after it: 'H' at index 15 makes 16.
    QTest::newRow("CR alone") << QByteArray("GET / HTTP/1.1\rHost: a") << Outcome::BadLineEnd
                              << qsizetype(16);
    // A trailing CR stays undecided until the next byte comes, so the scan waits.
    QTest::newRow("a CR at the end, its LF to come")
        << QByteArray("GET / HTTP/1.1\r") << Outcome::Incomplete << qsizetype(15);
    QTest::newRow("LF first") << QByteArray("\nGET") << Outcome::BadLineEnd << qsizetype(1);
    // The second CR is the byte after the first, ending the search at 16.
    QTest::newRow("CR CR LF") << QByteArray("GET / HTTP/1.1\r\r\n") << Outcome::BadLineEnd << qsizetype(16);
    // 16 bytes of request line and 7 of "Host: a" put the lone LF at index 23, so 24 bytes were
    // searched.
    QTest::newRow("the blank line after LF alone")
        << QByteArray("GET / HTTP/1.1\r\nHost: a\n\r\n") << Outcome::BadLineEnd << qsizetype(24);
}

void TestHttpHead::scanner_loneLineEndsEndTheSearch()
{
    QFETCH(QByteArray, bytes);

    HeadScanner scanner;
    QTEST(scanner.scan(bytes), "outcome");
    QTEST(scanner.searched(), "searched");
}

void TestHttpHead::authority_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("host"); // "none" when refused
    QTest::addColumn<int>("port");

    const QString none = QStringLiteral("none");
    QTest::newRow("address and port") << QByteArray("127.0.0.1:8080") << "127.0.0.1" << 8080;
    // A missing port reads as 80, names are lowercased, and brackets are stripped from IPv6 hosts.
    QTest::newRow("no port") << QByteArray("localhost") << "localhost" << 80;
    QTest::newRow("a name in capitals") << QByteArray("LocalHost:1") << "localhost" << 1;
    QTest::newRow("IPv6") << QByteArray("[::1]:8080") << "::1" << 8080;
    QTest::newRow("IPv6 without a port") << QByteArray("[::1]") << "::1" << 80;
    // Refused: anything past the port, text after the brackets, IPv4 or a zone inside brackets,
    // empty, out-of-range or signed ports, a user part, blanks, paths, and an empty host.
    QTest::newRow("a second port") << QByteArray("127.0.0.1:80:evil") << none << 0;
    QTest::newRow("a name after the brackets") << QByteArray("[::1]evil.example") << none << 0;
    QTest::newRow("IPv4 in brackets") << QByteArray("[127.0.0.1]:80") << none << 0;
    QTest::newRow("an unclosed bracket") << QByteArray("[::1:80") << none << 0;
    QTest::newRow("a zone in brackets") << QByteArray("[fe80::1%25eth0]:80") << none << 0;
    QTest::newRow("an empty port") << QByteArray("127.0.0.1:") << none << 0;
    QTest::newRow("a port beyond 65535") << QByteArray("127.0.0.1:65536") << none << 0;
    QTest::newRow("a signed port") << QByteArray("127.0.0.1:+80") << none << 0;
    QTest::newRow("a user") << QByteArray("me@127.0.0.1") << none << 0;
    QTest::newRow("a blank") << QByteArray("127.0.0.1 evil") << none << 0;
    QTest::newRow("a slash") << QByteArray("127.0.0.1/x") << none << 0;
    QTest::newRow("nothing") << QByteArray("") << none << 0;
    QTest::newRow("a port alone") << QByteArray(":80") << none << 0;
}

void TestHttpHead::authority()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, host);
    QFETCH(int, port);

    const std::optional<Authority> parsed = Authority::parse(text);
    QCOMPARE(parsed ? parsed->host : QStringLiteral("none"), host);
    // A refused text reads as port 0, to match the rows.
    QCOMPARE(parsed ? int(parsed->port) : 0, port);
}

// No application object is made, since these parsing tests use no event loop.
QTEST_APPLESS_MAIN(TestHttpHead)
#include "test_http_head.moc"
