// A module that answers late, against the real ardenza-cli: replies on both
// sides of the reply limit, never one register's value taken for another's.
#include "CliInProcess.h"
#include "registers/Catalogue.h"
#include "sim/EmulatorProcess.h"

#include <QJsonArray>

using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

namespace {

// Every register holds a value of its own, so a neighbour's shows.
int startValue(int panel)
{
    return 20 + panel;
}

QString startValues()
{
    QStringList values;
    for (int panel = 0; panel < ardenza::registers::RegisterCount; ++panel)
        values.append(QStringLiteral("0x%1=%2")
                          .arg(ardenza::registers::registerEntry(panel).address, 2, 16, QLatin1Char('0'))
                          .arg(startValue(panel)));
    return values.join(QLatin1Char(','));
}

// The start value of the register at "0x02".
int startValueAt(const QString& address)
{
    for (int panel = 0; panel < ardenza::registers::RegisterCount; ++panel)
        if (ardenza::registers::registerEntry(panel).address == address.toInt(nullptr, 16))
            return startValue(panel);
    return -1;
}

} // namespace

class CliLateRepliesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { sim_.stop(); }
    void everyValueIsItsOwnRegistersOrNone_data();
    void everyValueIsItsOwnRegistersOrNone();

private:
    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
};

void CliLateRepliesTest::everyValueIsItsOwnRegistersOrNone_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("answered"); // -1: any number
    QTest::addColumn<QList<int>>("exitCodes");
    const QStringList read{"read"};
    const QStringList get{"get", "power", "tx-channel"};
    // A late reply after earlier answers is a module that stopped answering (74).
    const QList<int> any{0, 69, 74};
    // clang-format off
    QTest::newRow("read, 150 ms: in time")       << "150" << read << 13 << QList<int>{0};
    QTest::newRow("read, 250 ms: always late")   << "250" << read << 0 << QList<int>{69};
    QTest::newRow("read, 180-260 ms: either")    << "180-260" << read << -1 << any;
    QTest::newRow("get, 150 ms: in time")        << "150" << get << 2 << QList<int>{0};
    QTest::newRow("get, 250 ms: always late")    << "250" << get << 0 << QList<int>{69};
    QTest::newRow("get, 180-260 ms: either")     << "180-260" << get << -1 << any;
    // clang-format on
}

void CliLateRepliesTest::everyValueIsItsOwnRegistersOrNone()
{
    QFETCH(QString, delay);
    QFETCH(QStringList, command);
    QFETCH(int, answered);
    QFETCH(QList<int>, exitCodes);
    const QString device = startEmulator(sim_, {"--delay", delay, "--registers", startValues()}).first();

    const CliResult result =
        runInProcess(QStringList{"--json", "--trace", "-"} + command + QStringList{"-p", device});
    QVERIFY2(exitCodes.contains(result.exitCode), qPrintable(result.describe()));
    int values = 0;
    for (const QJsonValue entry : result.json()["ports"][0]["registers"].toArray()) {
        if (entry["value"].isNull() || entry["value"].isUndefined())
            continue;
        ++values;
        QVERIFY2(entry["value"].toInt() == startValueAt(entry["address"].toString()),
                 qPrintable(entry["name"].toString() + QLatin1Char('\n') + result.describe()));
    }
    if (answered >= 0)
        QCOMPARE(values, answered);
    // The late replies came, and were dropped.
    if (answered == 0)
        QVERIFY2(result.err.contains("< late, dropped: 06"), qPrintable(result.describe()));
}

QTEST_GUILESS_MAIN(CliLateRepliesTest)
#include "test_cli_late_replies.moc"
