// The ardenza-sim program as users and make demo run it: a child process
// on its own pseudo-terminal, driven through the real link.
#include "link/ModuleLink.h"
#include "sim/EmulatorProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace ardenza;
using namespace ardenza::link;
using ardenza::sim::EmulatorProcess;

class SimProgramTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readyLineNamesTheDevice();
    void answersWritesAndReadsAndLogsThem();
    void options_data();
    void options();
    void vanishedDeviceCannotBeOpened();
    void unknownFaultModeIsRefused();
    void answersOnlyAtItsOwnSpeed_data();
    void answersOnlyAtItsOwnSpeed();
    void talksAtTheNewSpeedAfterADataRateWrite();
    void aModulePutInStartsAtItsFirstSpeed();
    void adapterLatencyHoldsEachReply();
    void unknownUartSpeedIsRefused();

private:
    void start(const QStringList& arguments);

    // Each call reads devicePath() again, so the settings always name the pseudo-terminal of the
    // emulator started for the current test; 2400 is the speed a fresh emulator answers at, as the
    // "fresh" rows below show.
    PortSettings port(qint32 speed = 2400) const { return {sim_.devicePath(), speed}; }
    // -1: no value
    int readRegister(quint8 address, qint32 speed = 2400)
    {
        // Any result without a value (no reply, a NAK, a short reply) becomes -1, so data rows can
        // compare a plain int.
        const std::optional<quint8> value = link_.readRegister(port(speed), address).value;
        return value ? int(*value) : -1;
    }
    bool writeRegister(quint8 address, quint8 value, qint32 speed = 2400)
    {
        return link_.writeRegister(port(speed), address, value).acknowledged();
    }

    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    ModuleLink link_;
};

void SimProgramTest::init()
{
    // A default-constructed link before each test, so nothing a previous test left in the link
    // carries over.
    link_ = ModuleLink();
}

void SimProgramTest::cleanup()
{
    // Stopping after every test means each test launches its own emulator with its own arguments
    // through start().
    sim_.stop();
}

void SimProgramTest::start(const QStringList& arguments)
{
    QString error;
    // On failure QVERIFY2 returns from this helper only; the calling test goes on, but it is
    // already marked failed with the emulator's error text.
    QVERIFY2(sim_.start(arguments, &error), qPrintable(error));
}

void SimProgramTest::readyLineNamesTheDevice()
{
    start({});
    // The device is a pseudo-terminal slave, and the first line the program prints is exactly its
    // path.
    QVERIFY(sim_.devicePath().startsWith("/dev/pts/"));
    QCOMPARE(sim_.firstLine(), sim_.devicePath());
    struct stat status {};
    QCOMPARE(::stat(qPrintable(sim_.devicePath()), &status), 0);
    QVERIFY(S_ISCHR(status.st_mode));
}

void SimProgramTest::answersWritesAndReadsAndLogsThem()
{
    start({"--verbose"});
    QCOMPARE(readRegister(0x09), 64); // documented start value
    QVERIFY(writeRegister(0x05, 200));
    QCOMPARE(readRegister(0x05), 200);

    QByteArray log;
    // QTRY_VERIFY re-runs the expression until it holds or times out, adding new diagnostics to
    // log on each pass; the checks below search that same log for lines printed earlier.
    QTRY_VERIFY((log += sim_.diagnostics()).contains("tx 06 05 C8"));
    QVERIFY2(log.contains("rx FF 03 05 FE 48  (line at 2400 baud)"), log.constData());
    QVERIFY2(log.contains("rx FF 02 FE 05"), log.constData());
    QVERIFY2(log.contains("tx 06 09 40"), log.constData());
}

void SimProgramTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("read");
    QTest::newRow("NAK") << QStringList{"--fault", "nak"} << false << -1;
    QTest::newRow("short reply") << QStringList{"--fault", "short"} << false << -1;
    QTest::newRow("extra bytes") << QStringList{"--fault", "extra"} << true << 7;
    QTest::newRow("delayed within the limit") << QStringList{"--delay", "30"} << true << 7;
    QTest::newRow("paced at 2400 baud") << QStringList{"--wire-speed", "2400"} << true << 7;
}

void SimProgramTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, written);
    QFETCH(int, read);
    start(arguments);
    QCOMPARE(writeRegister(0x05, 7), written);
    QCOMPARE(readRegister(0x05), read);
}

void SimProgramTest::vanishedDeviceCannotBeOpened()
{
    // The first frame, the write, is answered; the second, the read, fails the device; then the
    // device node disappears, so the next open reports DeviceNotFoundError.
    start({"--vanish-at-frame", "2"});
    QVERIFY(writeRegister(0x00, 1));
    QCOMPARE(link_.readRegister(port(), 0x00).outcome, TransactionOutcome::DeviceFailed);
    QTRY_VERIFY(!QFileInfo::exists(sim_.devicePath()));
    const TransactionResult result = link_.writeRegister(port(), 0x00, 1);
    QCOMPARE(result.outcome, TransactionOutcome::OpenFailed);
    QCOMPARE(result.openFailure.error, QSerialPort::DeviceNotFoundError);
}

void SimProgramTest::unknownFaultModeIsRefused()
{
    QString error;
    QVERIFY(!sim_.start({"--fault", "bogus"}, &error));
    QVERIFY2(error.contains("unknown fault mode bogus"), qPrintable(error));
}

void SimProgramTest::answersOnlyAtItsOwnSpeed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lineSpeed");
    QTest::addColumn<int>("read"); // register 0x03, -1 for no reply
    // The read column is the value register 0x03 reports; -1 marks rows where the emulator stays
    // silent because the line runs at another speed than its own.
    QTest::newRow("fresh, at 2400") << QStringList{} << 2400 << 0;
    QTest::newRow("fresh, at 9600") << QStringList{} << 9600 << -1;
    QTest::newRow("38400, at 38400") << QStringList{"--uart-speed", "38400"} << 38400 << 3;
    QTest::newRow("38400, at 2400") << QStringList{"--uart-speed", "38400"} << 2400 << -1;
    QTest::newRow("10400, at 10400") << QStringList{"--uart-speed", "10400"} << 10400 << 6;
    QTest::newRow("31250, at 31250") << QStringList{"--uart-speed", "31250"} << 31250 << 7;
    QTest::newRow("31250, at 38400") << QStringList{"--uart-speed", "31250"} << 38400 << -1;
    QTest::newRow("Data Rate 5, at 115200") << QStringList{"--registers", "0x03=5"} << 115200 << 5;
    QTest::newRow("fixed, at 115200") << QStringList{"--speed-fixed"} << 115200 << 0;
}

void SimProgramTest::answersOnlyAtItsOwnSpeed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, lineSpeed);
    QFETCH(int, read);
    start(arguments);
    QCOMPARE(readRegister(0x03, lineSpeed), read);
}

void SimProgramTest::talksAtTheNewSpeedAfterADataRateWrite()
{
    start({"--verbose"});
    // The acknowledgement goes out at the old speed before the switch, so the following read at
    // 2400 gets no answer and is logged as not understood, while 19200 answers.
    QVERIFY(writeRegister(0x03, 2)); // acknowledged at 2400
    QCOMPARE(readRegister(0x03, 2400), -1);
    QCOMPARE(readRegister(0x03, 19200), 2);
    QVERIFY(writeRegister(0x03, 7, 19200));
    // Writing 7 at 19200 moves the line on to 31250, which the log confirms below.
    QCOMPARE(readRegister(0x00, 31250), 0);
    QByteArray log;
    QTRY_VERIFY((log += sim_.diagnostics()).contains("now talks at 31250 baud"));
    QVERIFY2(log.contains("not understood: the module talks at 19200 baud"), log.constData());
}

void SimProgramTest::aModulePutInStartsAtItsFirstSpeed()
{
    start({"--uart-speed", "57600"});
    QVERIFY(writeRegister(0x03, 0, 57600));
    QCOMPARE(readRegister(0x03, 2400), 0);
    // Taking the module out and putting it back undoes the write of 0 and returns it to the
    // --uart-speed it started with; QTRY_COMPARE retries while it comes back.
    sim_.control("out");
    sim_.control("in");
    QTRY_COMPARE(readRegister(0x03, 57600), 4);
    QCOMPARE(readRegister(0x03, 2400), -1);
}

void SimProgramTest::adapterLatencyHoldsEachReply()
{
    start({"--adapter-latency", "40"});
    QElapsedTimer clock;
    // The timer spans one whole read, so the at-least-40-ms check shows the latency delays the
    // reply itself.
    clock.start();
    QCOMPARE(readRegister(0x09), 64);
    QVERIFY2(clock.elapsed() >= 40, qPrintable(QString::number(clock.elapsed())));
}

void SimProgramTest::unknownUartSpeedIsRefused()
{
    QString error;
    QVERIFY(!sim_.start({"--uart-speed", "4800"}, &error));
    QVERIFY2(error.contains(
                 "--uart-speed: a module talks at 2400, 9600, 19200, 38400, 57600, 115200, 10400, 31250 "
                 "baud, not 4800"),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(SimProgramTest)
#include "test_sim_program.moc"
