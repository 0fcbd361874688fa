/*
 * Tests for the register catalogue. `registerEntry(panel)` returns a CatalogueEntry for panels 0
 * to RegisterCount−1, holding its title, address, editor kind, captions, start-up state,
 * command-line short name and numeric field range. The helpers turn editor state into register
 * values: `listRegisterValue` maps a list position, `optionRegisterValue` maps a selected button
 * and `numericRegisterValue` rounds a field's double. `readBackText` turns a register value back
 * into the text a Read shows, or nothing when it matches no entry. The tables here pin the
 * addresses, names and value mappings.
 */
#include "registers/Catalogue.h"

#include <QSet>
#include <QTest>

#include <limits>

using namespace ardenza;
using namespace ardenza::registers;

// Needed so `std::optional<int>` can be a QTest column, where an empty optional marks "no value".
Q_DECLARE_METATYPE(std::optional<int>)

class RegisterCatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void panelsHaveTheirTitlesAddressesAndKinds_data();
    void panelsHaveTheirTitlesAddressesAndKinds();
    void shortNamesAndFieldRanges_data();
    void shortNamesAndFieldRanges();
    void listItemsHaveTheirValuesAndReadBackTexts_data();
    void listItemsHaveTheirValuesAndReadBackTexts();
    void addressesAndShortNamesAreDistinct();
    void readBack_data();
    void readBack();
    void listValuesFollowTheRegisterNotThePosition();
    void optionValueIsTheSelectedButtonAndZeroForNone();
    void numericValueRoundsHalvesToEvenAndRefusesOverflow_data();
    void numericValueRoundsHalvesToEvenAndRefusesOverflow();
};

// The panels' table as the window's own documentation gives it: title,
// address, kind, the editor's captions (a numeric panel's caption label, an
// option panel's buttons, a list panel's items) and the start-up state (a
// field's text, or the option or list position selected).
void RegisterCatalogueTest::panelsHaveTheirTitlesAddressesAndKinds_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("startText");  // numeric panels
    QTest::addColumn<int>("startSelection"); // option and list panels
    // The kinds are stored as ints so they fit a plain int column and can be compared with
    // `int(entry.kind)`.
    const auto N = int(EditorKind::Numeric), O = int(EditorKind::Option), L = int(EditorKind::List);
    const QStringList onOff{"Disabled", "Enabled"};
    // The power captions follow the register value, from 0 to 7, not the output level.
    const QStringList power{"-2dBm Narrow", "+2dBm Wide",   "+7dBm Wide",   "+13dBm Wide",
                            "-2dBm Wide",   "+2dBm Narrow", "+7dBm Narrow", "+13dBm Narrow"};
    const QStringList rates{"2.400", "9.600", "19.200", "38.400", "57.600", "115.200", "10.400", "31.250"};
    // clang-format off
    QTest::newRow("0") << 0 << "Transmit Channel Register" << 0x00 << N << QStringList{"Channel"} << "0" << -1;
    QTest::newRow("1") << 1 << "Receive Channel Register" << 0x01 << N << QStringList{"Channel"} << "0" << -1;
    QTest::newRow("2") << 2 << "UART TX Timeout Register" << 0x05 << N << QStringList{"1ms Ticks"} << "16" << -1;
    QTest::newRow("3") << 3 << "UART Buffer MTU Register" << 0x09 << N << QStringList{"Bytes"} << "64" << -1;
    QTest::newRow("4") << 4 << "Network Group Register" << 0x06 << N << QStringList{"Group ID"} << "0" << -1;
    QTest::newRow("5") << 5 << "Sleep Mode Register" << 0x0D << O << QStringList{"Wake", "Sleep", "Standby"} << "" << 0;
    QTest::newRow("6") << 6 << "Version Output Register" << 0x0A << O << onOff << "" << 1;
    QTest::newRow("7") << 7 << "CRC Check Register" << 0x08 << O << onOff << "" << 1;
    QTest::newRow("8") << 8 << "ACK on Wake Register" << 0x0E << O << onOff << "" << 1;
    QTest::newRow("9") << 9 << "CSMA Register" << 0x0B << O << onOff << "" << 1;
    // Power starts at position 3, "+13dBm Wide".
    QTest::newRow("10") << 10 << "Transceiver Mode Register" << 0x02 << L << power << "" << 3;
    QTest::newRow("11") << 11 << "Network Mode Register" << 0x04 << L << QStringList{"Normal", "Slave"} << "" << 0;
    QTest::newRow("12") << 12 << "Data Rate Register" << 0x03 << L << rates << "" << 0;
    // clang-format on
}

void RegisterCatalogueTest::panelsHaveTheirTitlesAddressesAndKinds()
{
    QFETCH(int, panel);
    const CatalogueEntry& entry = registerEntry(panel);
    QTEST(QString::fromUtf8(entry.title), "title");
    QTEST(int(entry.address), "address");
    QTEST(int(entry.kind), "kind");
    QStringList captions;
    // A numeric entry contributes its field caption, and option and list entries their captions in
    // order. All of them go into one list, so a single column checks every kind.
    if (entry.fieldCaption)
        captions.append(QString::fromUtf8(entry.fieldCaption));
    for (const char* caption : entry.optionCaptions)
        captions.append(QString::fromUtf8(caption));
    for (const ListItem& item : entry.listItems)
        captions.append(QString::fromUtf8(item.caption));
    QTEST(captions, "captions");
    // A null startText is compared as an empty string.
    QTEST(QString::fromUtf8(entry.startText ? entry.startText : ""), "startText");
    QTEST(entry.startSelection, "startSelection");
}

// The command line's names and the numeric fields' ranges are this program's
// own contracts: scripts and profiles rely on the names.
void RegisterCatalogueTest::shortNamesAndFieldRanges_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("shortName");
    // An empty optional marks a panel that is not numeric and so has no field range.
    QTest::addColumn<std::optional<int>>("fieldMaximum"); // numeric registers only
    QTest::addColumn<bool>("emptyBecomesZero");
    // clang-format off
    QTest::newRow("0") << 0 << "tx-channel" << std::optional<int>(5) << true;
    QTest::newRow("1") << 1 << "rx-channel" << std::optional<int>(5) << true;
    QTest::newRow("2") << 2 << "tx-timeout" << std::optional<int>(255) << true;
    QTest::newRow("3") << 3 << "mtu" << std::optional<int>(144) << true;
    // group-id is the only numeric field whose empty text does not become zero.
    QTest::newRow("4") << 4 << "group-id" << std::optional<int>(127) << false;
    QTest::newRow("5") << 5 << "sleep-mode" << std::optional<int>() << true;
    QTest::newRow("6") << 6 << "version-output" << std::optional<int>() << true;
    QTest::newRow("7") << 7 << "crc-check" << std::optional<int>() << true;
    QTest::newRow("8") << 8 << "ack-on-wake" << std::optional<int>() << true;
    QTest::newRow("9") << 9 << "csma" << std::optional<int>() << true;
    QTest::newRow("10") << 10 << "power" << std::optional<int>() << true;
    QTest::newRow("11") << 11 << "network-mode" << std::optional<int>() << true;
    QTest::newRow("12") << 12 << "data-rate" << std::optional<int>() << true;
    // clang-format on
}

void RegisterCatalogueTest::shortNamesAndFieldRanges()
{
    QFETCH(int, panel);
    const CatalogueEntry& entry = registerEntry(panel);
    QTEST(QString::fromUtf8(entry.shortName), "shortName");
    QFETCH(std::optional<int>, fieldMaximum);
    QFETCH(bool, emptyBecomesZero);
    // A field maximum is expected exactly when the entry is numeric.
    QCOMPARE(entry.kind == EditorKind::Numeric, fieldMaximum.has_value());
    if (fieldMaximum) {
        QCOMPARE(entry.fieldRange.maximum, *fieldMaximum);
        QCOMPARE(entry.fieldRange.emptyBecomesZero, emptyBecomesZero);
    }
}

// The three lists' tables: each position's register value and the text a
// Read of that value shows.
void RegisterCatalogueTest::listItemsHaveTheirValuesAndReadBackTexts_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("readBack");
    // The read-back text at value 6 is "7dBm Narrow", without the '+' that the list caption "+7dBm
    // Narrow" has.
    const QList<std::pair<int, QString>> power{{0, "-2dBm Narrow"}, {1, "+2dBm Wide"},   {2, "+7dBm Wide"},
                                               {3, "+13dBm Wide"},  {4, "-2dBm Wide"},   {5, "+2dBm Narrow"},
                                               {6, "7dBm Narrow"},  {7, "+13dBm Narrow"}};
    // Normal is written as 0x80 and Slave as 0x00, so the value is not the position.
    const QList<std::pair<int, QString>> mode{{0x80, "Normal"}, {0x00, "Slave"}};
    const QList<std::pair<int, QString>> rate{{0, "2.400"},  {1, "9.600"},   {2, "19.200"}, {3, "38.400"},
                                              {4, "57.600"}, {5, "115.200"}, {6, "10.400"}, {7, "31.250"}};
    // Rows are named "panel N position M" so a failure points at one list item.
    for (const auto& [panel, items] : {std::pair{10, power}, std::pair{11, mode}, std::pair{12, rate}})
        for (int position = 0; position < items.size(); ++position)
            QTest::addRow("panel %d position %d", panel, position)
                << panel << position << items.at(position).first << items.at(position).second;
}

void RegisterCatalogueTest::listItemsHaveTheirValuesAndReadBackTexts()
{
    QFETCH(int, panel);
    QFETCH(int, position);
    QFETCH(int, value);
    const CatalogueEntry& entry = registerEntry(panel);
    // A position gives the register value from the table, and reading that value gives its text.
    // `value_or` turns a missing text into a null string, which cannot equal the expected text.
    QCOMPARE(listRegisterValue(entry, position), std::optional<qint16>(qint16(value)));
    QTEST(readBackText(entry, qint16(value)).value_or(QString()), "readBack");
}

void RegisterCatalogueTest::addressesAndShortNamesAreDistinct()
{
    QSet<int> addresses;
    QSet<QString> shortNames;
    // A set the same size as RegisterCount proves that no two panels share an address or a short
    // name.
    for (int panel = 0; panel < RegisterCount; ++panel) {
        addresses.insert(registerEntry(panel).address);
        shortNames.insert(QString::fromUtf8(registerEntry(panel).shortName));
    }
    QCOMPARE(addresses.size(), RegisterCount);
    QCOMPARE(shortNames.size(), RegisterCount);
    // Addresses 0x07 and 0x0C belong to no panel.
    QVERIFY(!addresses.contains(0x07));
    QVERIFY(!addresses.contains(0x0C));
}

void RegisterCatalogueTest::readBack_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text"); // null: the label keeps its text
    // A numeric read-back is the number with a leading space.
    QTest::newRow("numeric 16") << 2 << 16 << " 16";
    QTest::newRow("numeric 0") << 0 << 0 << " 0";
    // A numeric read-back is not limited to the field's range.
    QTest::newRow("numeric above the field range") << 0 << 200 << " 200";
    // −1 stands for "no value", and every kind then leaves the label's text as it is.
    QTest::newRow("numeric no value") << 0 << -1 << QString();
    QTest::newRow("sleep 2") << 5 << 2 << "Standby";
    // Values past the last button or list item, such as 3 for the three sleep buttons, give no
    // text.
    QTest::newRow("sleep 3") << 5 << 3 << QString();
    QTest::newRow("version 1") << 6 << 1 << "Enabled";
    QTest::newRow("csma 2") << 9 << 2 << QString();
    QTest::newRow("option no value") << 7 << -1 << QString();
    QTest::newRow("power 6 drops the plus") << 10 << 6 << "7dBm Narrow";
    QTest::newRow("power 7") << 10 << 7 << "+13dBm Narrow";
    QTest::newRow("power 8") << 10 << 8 << QString();
    QTest::newRow("mode 0x80") << 11 << 0x80 << "Normal";
    QTest::newRow("mode 0") << 11 << 0 << "Slave";
    QTest::newRow("mode 1") << 11 << 1 << QString();
    QTest::newRow("rate 7") << 12 << 7 << "31.250";
    QTest::newRow("rate 8") << 12 << 8 << QString();
    QTest::newRow("rate no value") << 12 << -1 << QString();
}

void RegisterCatalogueTest::readBack()
{
    QFETCH(int, panel);
    QFETCH(int, value);
    QFETCH(QString, text);
    const std::optional<QString> shown = readBackText(registerEntry(panel), qint16(value));
    // A text is expected exactly when the row's text is not null.
    QCOMPARE(shown.has_value(), !text.isNull());
    if (shown)
        QCOMPARE(*shown, text);
}

void RegisterCatalogueTest::listValuesFollowTheRegisterNotThePosition()
{
    const CatalogueEntry& mode = registerEntry(11);
    QCOMPARE(listRegisterValue(mode, 0), std::optional<qint16>(0x80));
    QCOMPARE(listRegisterValue(mode, 1), std::optional<qint16>(0x00));
    // Positions outside the list, below 0 or past the end, give no value.
    QCOMPARE(listRegisterValue(mode, -1), std::nullopt);
    QCOMPARE(listRegisterValue(mode, 2), std::nullopt);

    const CatalogueEntry& rate = registerEntry(12);
    // 10.400 sits at position 6 although it is slower than 19.200, and every rate's value still
    // equals its position.
    QCOMPARE(QString::fromUtf8(rate.listItems[6].caption), QStringLiteral("10.400"));
    for (int position = 0; position < 8; ++position)
        QCOMPARE(listRegisterValue(rate, position), std::optional<qint16>(position));
    // The power list's caption at position 6 keeps its '+', unlike its read-back text.
    QCOMPARE(QString::fromUtf8(registerEntry(10).listItems[6].caption), QStringLiteral("+7dBm Narrow"));
}

void RegisterCatalogueTest::optionValueIsTheSelectedButtonAndZeroForNone()
{
    QCOMPARE(optionRegisterValue(0), qint16(0));
    QCOMPARE(optionRegisterValue(2), qint16(2));
    // −1, meaning no button is selected, writes 0, the same value as the first button.
    QCOMPARE(optionRegisterValue(-1), qint16(0));
}

void RegisterCatalogueTest::numericValueRoundsHalvesToEvenAndRefusesOverflow_data()
{
    QTest::addColumn<double>("fieldValue");
    QTest::addColumn<std::optional<int>>("value"); // nothing: refused
    // Halves round to even: 2.5 gives 2, 3.5 gives 4, and −0.5 gives 0.
    QTest::newRow("2.5") << 2.5 << std::optional<int>(2);
    QTest::newRow("3.5") << 3.5 << std::optional<int>(4);
    QTest::newRow("2.51") << 2.51 << std::optional<int>(3);
    QTest::newRow("-0.5") << -0.5 << std::optional<int>(0);
    QTest::newRow("-7") << -7.0 << std::optional<int>(-7);
    QTest::newRow("32767") << 32767.0 << std::optional<int>(32767);
    // 32767.5 rounds to 32768, one past qint16's maximum, so it is refused rather than wrapped.
    QTest::newRow("32767.5 rounds out of range") << 32767.5 << std::optional<int>();
    // The qint16 minimum itself is accepted.
    QTest::newRow("-32768") << -32768.0 << std::optional<int>(-32768);
    QTest::newRow("1e100") << 1e100 << std::optional<int>();
    // Values too large for qint16, infinity included, give no value.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << std::optional<int>();
}

void RegisterCatalogueTest::numericValueRoundsHalvesToEvenAndRefusesOverflow()
{
    QFETCH(double, fieldValue);
    QFETCH(std::optional<int>, value);
    const std::optional<qint16> result = numericRegisterValue(fieldValue);
    QCOMPARE(result.has_value(), value.has_value());
    if (value)
        QCOMPARE(int(*result), *value);
}

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(RegisterCatalogueTest)
#include "test_register_catalogue.moc"
