// Registers and values by the names the command line takes, all from the catalogue.
#include "registers/Catalogue.h"
#include "registers/RegisterNames.h"

#include <QTest>

using namespace ardenza;
using namespace ardenza::registers;

// The rows call registerIndex, registerValue and valueMeaning directly, with no window, so each
// test only checks what these functions return for names and texts typed as they would be on the
// command line.
class RegisterNamesTest : public QObject {
    Q_OBJECT
private slots:
    void everyRegisterHasThreeNames();
    void names_data();
    void names();
    void values_data();
    void values();
    void meanings_data();
    void meanings();
};

void RegisterNamesTest::everyRegisterHasThreeNames()
{
    // Each panel index from 0 to RegisterCount - 1 must resolve back to itself from all three
    // spellings of its name.
    for (int panel = 0; panel < RegisterCount; ++panel) {
        QCOMPARE(registerIndex(registerName(panel)), panel);
        QCOMPARE(registerIndex(registerAddress(panel)), panel);
        QCOMPARE(registerIndex(registerKey(panel)), panel);
        // The key is "para_" plus the address without its first two characters, so address "0x0E"
        // gives "para_0E".
        QCOMPARE(registerKey(panel), QStringLiteral("para_") + registerAddress(panel).mid(2));
    }
}

void RegisterNamesTest::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("panel"); // -1: none
    // clang-format off
    QTest::newRow("short name") << "network-mode" << 11;
    QTest::newRow("any case") << "Data-Rate" << 12;
    QTest::newRow("address") << "0x0E" << 8;
    // Address matching ignores the case of the hex digits.
    QTest::newRow("address in lower case") << "0x0e" << 8;
    QTest::newRow("profile key") << "para_0D" << 5;
    QTest::newRow("an address no register has") << "0x07" << -1;
    // Only the 0x form counts as an address, so a bare decimal matches nothing.
    QTest::newRow("decimal is no address") << "2" << -1;
    QTest::newRow("a title") << "CSMA Register" << -1;
    // clang-format on
}

void RegisterNamesTest::names()
{
    QFETCH(QString, name);
    QFETCH(int, panel);
    // value_or(-1) turns an unmatched name into -1, which is what the rows expect when there is no
    // register.
    QCOMPARE(registerIndex(name).value_or(-1), panel);
}

void RegisterNamesTest::values_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: refused
    // clang-format off
    QTest::newRow("numeric decimal") << "mtu" << "64" << 64;
    QTest::newRow("numeric hex") << "mtu" << "0x40" << 64;
    // A value must fit in one byte: 255 is taken, while 256, -1 and 2.5 are refused.
    QTest::newRow("numeric 255") << "tx-timeout" << "255" << 255;
    QTest::newRow("numeric 256") << "tx-timeout" << "256" << -1;
    QTest::newRow("numeric negative") << "tx-timeout" << "-1" << -1;
    QTest::newRow("numeric fraction") << "tx-timeout" << "2.5" << -1;
    QTest::newRow("numeric caption") << "tx-channel" << "Channel" << -1;
    QTest::newRow("option caption") << "sleep-mode" << "Standby" << 2;
    QTest::newRow("option value") << "sleep-mode" << "1" << 1;
    QTest::newRow("option value it lacks") << "sleep-mode" << "3" << -1;
    QTest::newRow("list caption") << "power" << "+13dBm Narrow" << 7;
    QTest::newRow("list read-back text") << "power" << "7dBm Narrow" << 6;
    // For a list, the number typed is the stored value itself. So 128 is accepted, and 1, which is
    // only a position in the list, is refused.
    QTest::newRow("list value, not position") << "network-mode" << "128" << 128;
    QTest::newRow("list position is no value") << "network-mode" << "1" << -1;
    QTest::newRow("data rate caption") << "data-rate" << "31.250" << 7;
    // A data rate must be given as its caption text, so the speed in plain digits is refused.
    QTest::newRow("data rate as a speed") << "data-rate" << "31250" << -1;
    // clang-format on
}

void RegisterNamesTest::values()
{
    QFETCH(QString, reg);
    QFETCH(QString, text);
    QFETCH(int, value);
    QString error;
    // Each reg in the rows must name a register, because the optional from registerIndex is
    // dereferenced without a check.
    const std::optional<quint8> parsed = registerValue(*registerIndex(reg), text, &error);
    QCOMPARE(parsed ? int(*parsed) : -1, value);
    // The error text is filled exactly when parsing fails and is left empty when it succeeds.
    QCOMPARE(error.isEmpty(), parsed.has_value());
    if (!parsed)
        QVERIFY2(error.startsWith(reg + " takes ") && error.endsWith("not \"" + text + "\""),
                 qPrintable(error));
}

void RegisterNamesTest::meanings_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("meaning"); // null: none
    // clang-format off
    QTest::newRow("numeric without its blank") << "mtu" << 64 << "64";
    QTest::newRow("the window's read-back text") << "power" << 6 << "7dBm Narrow";
    QTest::newRow("0x80") << "network-mode" << 128 << "Normal";
    QTest::newRow("a value the table lacks") << "csma" << 2 << QString();
    // clang-format on
}

void RegisterNamesTest::meanings()
{
    QFETCH(QString, reg);
    QFETCH(int, value);
    QFETCH(QString, meaning);
    // A value with no meaning comes back as a null QString, which equals the null meaning in the
    // row.
    QCOMPARE(valueMeaning(*registerIndex(reg), quint8(value)).value_or(QString()), meaning);
}

QTEST_GUILESS_MAIN(RegisterNamesTest)
#include "test_register_names.moc"
