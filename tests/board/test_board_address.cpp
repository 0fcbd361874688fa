/*
 * Data-driven Qt tests of BoardAddress::parse. One table holds texts that parse, each with the
 * text the address shows and whether it is loopback. The other holds texts that are refused, each
 * with the exact error message expected. Each row calls parse once on its text.
 */
#include "board/BoardAddress.h"

#include <QTest>

using ardenza::board::BoardAddress;

class TestBoardAddress : public QObject {
    Q_OBJECT
private slots:
    void parse_givesAddressAndPort_data();
    void parse_givesAddressAndPort();
    void parse_refusesWhatIsNoAddress_data();
    void parse_refusesWhatIsNoAddress();
};

void TestBoardAddress::parse_givesAddressAndPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("loopback");

    QTest::newRow("port alone") << "8080"
                                << "127.0.0.1:8080" << true;
    QTest::newRow("any free port") << "0"
                                   << "127.0.0.1:0" << true;
    QTest::newRow("highest port") << "65535"
                                  << "127.0.0.1:65535" << true;
    QTest::newRow("localhost") << "localhost:8081"
                               << "127.0.0.1:8081" << true;
    QTest::newRow("other loopback") << "127.0.0.2:8080"
                                    << "127.0.0.2:8080" << true;
    QTest::newRow("every address") << "0.0.0.0:8080"
                                   << "0.0.0.0:8080" << false;
    QTest::newRow("a LAN address") << "192.168.10.5:80"
                                   << "192.168.10.5:80" << false;
    // An IPv6 address is given in brackets and keeps them when shown.
    QTest::newRow("IPv6 loopback") << "[::1]:8080"
                                   << "[::1]:8080" << true;
    QTest::newRow("IPv6 any") << "[::]:8080"
                              << "[::]:8080" << false;
}

void TestBoardAddress::parse_givesAddressAndPort()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, loopback);

    QString error;
    const std::optional<BoardAddress> address = BoardAddress::parse(text, &error);
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(address->text(), shown);
    QCOMPARE(address->isLoopback(), loopback);
}

void TestBoardAddress::parse_refusesWhatIsNoAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Each message quotes the whole text, then names the part that is wrong. An empty text is read
    // as a port alone, hence the port message with ''.
    QTest::newRow("empty") << ""
                           << "'' is not [ADDRESS:]PORT: the port must be a number from 0 to 65535, not ''";
    QTest::newRow("port too high")
        << "65536"
        << "'65536' is not [ADDRESS:]PORT: the port must be a number from 0 to 65535, "
           "not '65536'";
    // A leading sign is refused, though 80 alone would be a valid port.
    QTest::newRow("signed port") << "+80"
                                 << "'+80' is not [ADDRESS:]PORT: the port must be a number from 0 to "
                                    "65535, not '+80'";
    // A colon with nothing after it leaves an empty port, quoted as ''.
    QTest::newRow("no port") << "127.0.0.1:"
                             << "'127.0.0.1:' is not [ADDRESS:]PORT: the port must be a number "
                                "from 0 to 65535, not ''";
    QTest::newRow("host name") << "board.example:80"
                               << "'board.example:80' is not [ADDRESS:]PORT: 'board.example' is not an IP "
                                  "address (give one such as 127.0.0.1, 0.0.0.0 or [::1], not a host name)";
    // A short IPv4 form such as 1 is not taken as an address.
    QTest::newRow("short form") << "1:80"
                                << "'1:80' is not [ADDRESS:]PORT: '1' is not an IP address (give one such as "
                                   "127.0.0.1, 0.0.0.0 or [::1], not a host name)";
    // An empty address before the colon is refused rather than read as a port alone.
    QTest::newRow("colon alone") << ":80"
                                 << "':80' is not [ADDRESS:]PORT: '' is not an IP address (give one such as "
                                    "127.0.0.1, 0.0.0.0 or [::1], not a host name)";
    // Several colons without brackets get a message of their own, with no [ADDRESS:]PORT part.
    QTest::newRow("IPv6 without brackets") << "::1:8080"
                                           << "'::1:8080': put an IPv6 address in brackets, as "
                                              "[::1]:8080";
    QTest::newRow("brackets without port") << "[::1]"
                                           << "'[::1]' is not [ADDRESS]:PORT: an IPv6 address in "
                                              "brackets needs a port after it, as [::1]:8080";
}

void TestBoardAddress::parse_refusesWhatIsNoAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    QString error;
    // A refusal gives no address and fills error. The message is compared whole, so any change of
    // wording breaks these rows.
    QVERIFY(!BoardAddress::parse(text, &error));
    QCOMPARE(error, message);
}

QTEST_GUILESS_MAIN(TestBoardAddress)
#include "test_board_address.moc"
