// The ardenza-sim program as users and make demo run it: a child process
// on its own pseudo-terminal, driven through the real link.
#include "link/ModuleLink.h"
#include "sim/EmulatorProcess.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace ardenza;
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

private:
    void start(const QStringList& arguments);

    PortSettings port() const { return {sim_.devicePath(), 2400}; }
    // -1: no value
    int readRegister(quint8 address)
    {
        const std::optional<quint8> value = link_.readRegister(port(), address).value;
        return value ? int(*value) : -1;
    }
    bool writeRegister(quint8 address, quint8 value)
    {
        return link_.writeRegister(port(), address, value).acknowledged();
    }

    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    ModuleLink link_;
};

void SimProgramTest::init()
{
    link_ = ModuleLink();
}

void SimProgramTest::cleanup()
{
    sim_.stop();
}

void SimProgramTest::start(const QStringList& arguments)
{
    QString error;
    QVERIFY2(sim_.start(arguments, &error), qPrintable(error));
}

void SimProgramTest::readyLineNamesTheDevice()
{
    start({});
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

QTEST_GUILESS_MAIN(SimProgramTest)
#include "test_sim_program.moc"
