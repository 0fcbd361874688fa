// The ardenza-sim program as users and make demo run it: a child process
// on its own pseudo-terminal, driven through the real link.
#include "EmulatorProcess.h"
#include "ScriptedDialogs.h"
#include "SerialLink.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace ardenza;
using ardenza::sim::EmulatorProcess;
using ardenza::testing::ScriptedDialogs;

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

    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    ScriptedDialogs dialogs_;
    SerialLink link_{dialogs_, [] { return PortSelection{0, 0}; }};
};

void SimProgramTest::init()
{
    dialogs_ = ScriptedDialogs();
}

void SimProgramTest::cleanup()
{
    sim_.stop();
    qunsetenv("ARDENZA_COM1");
}

void SimProgramTest::start(const QStringList& arguments)
{
    QString error;
    QVERIFY2(sim_.start(arguments, &error), qPrintable(error));
    qputenv("ARDENZA_COM1", sim_.devicePath().toLocal8Bit());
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
    QCOMPARE(link_.ReadRegister(0x09), qint16(64)); // documented start value
    QVERIFY(link_.WriteRegister(0x05, 200));
    QCOMPARE(link_.ReadRegister(0x05), qint16(200));
    QVERIFY(dialogs_.messages.isEmpty());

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
    QCOMPARE(link_.WriteRegister(0x05, 7), written);
    QCOMPARE(link_.ReadRegister(0x05), qint16(read));
}

void SimProgramTest::vanishedDeviceCannotBeOpened()
{
    start({"--vanish-at-frame", "2"});
    QVERIFY(link_.WriteRegister(0x00, 1));
    QCOMPARE(link_.ReadRegister(0x00), qint16(-1));
    QVERIFY(!link_.PortFailed());
    QTRY_VERIFY(!QFileInfo::exists(sim_.devicePath()));
    QVERIFY(!link_.WriteRegister(0x00, 1));
    QVERIFY(link_.PortFailed());
    QCOMPARE(dialogs_.messages.size(), 1);
}

void SimProgramTest::unknownFaultModeIsRefused()
{
    QString error;
    QVERIFY(!sim_.start({"--fault", "bogus"}, &error));
    QVERIFY2(error.contains("unknown fault mode bogus"), qPrintable(error));
}

QTEST_GUILESS_MAIN(SimProgramTest)
#include "test_sim_program.moc"
