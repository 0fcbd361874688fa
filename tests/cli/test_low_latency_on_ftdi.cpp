// ardenza-cli lowers an FTDI adapter's latency timer at the opening, and no
// other adapter's: each run under strace in a mount namespace of its own,
// with a fake sysfs tty class folder over /sys/class/tty and the emulator's
// pty mounted over the adapter's node, so that the decision is made on the
// tree's driver and timer and the ioctls go to a pty, which refuses them.
#include "CliRun.h"
#include "support/FakeSerialTree.h"
#include "support/MountNamespace.h"
#include "support/TestFolder.h"

#include <QTemporaryDir>

using namespace ardenza;
using namespace ardenza::testing;

namespace {

struct Traced {
    QStringList ioctls; // the serial ioctls in the strace log, with what they returned
    CliResult result;
};

QStringList serialIoctls(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no trace)")};
    QStringList calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains("TIOCGSERIAL") || line.contains("TIOCSSERIAL"))
            calls.append(QString::fromUtf8(line.mid(line.indexOf("ioctl("))));
    return calls;
}

} // namespace

class LowLatencyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loweredOnlyOnFtdiAboveOne_data();
    void loweredOnlyOnFtdiAboveOne();
    void recordKeepsTheDriverAndTimerAsFound();
    void portsAndDoctorShowTheTimer();

private:
    // ardenza-cli with arguments, under strace, with the tree as /sys/class/tty
    // and, for a tty name, the emulator's pty as that tty's node.
    Traced run(const QString& tty, const QStringList& arguments);

    FakeSerialTree tree_;
    QTemporaryDir logs_;
    TestFolder folder_;
    sim::EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    QString strace_, unshare_, pty_;
};

void LowLatencyTest::initTestCase()
{
    const NamespaceTools tools = namespaceTools();
    QVERIFY2(tools.missing.isEmpty(), qPrintable(tools.missing));
    if (!tools.allowed)
        QSKIP("this machine lets no user have a mount namespace of their own");
    strace_ = tools.strace;
    unshare_ = tools.unshare;
    QVERIFY(tree_.isValid());
    const UsbAttributes ftdi{"0403", "6001", "A10K1234", "FTDI", "FT232R USB UART"};
    QVERIFY(tree_.addAdapter("ttyUSB90", link::SerialPortKind::UsbSerial, {}, ftdi));
    QVERIFY(tree_.setDriver("ttyUSB90", "ftdi_sio", "16"));
    QVERIFY(tree_.addAdapter("ttyUSB91", link::SerialPortKind::UsbSerial, {}, ftdi));
    QVERIFY(tree_.setDriver("ttyUSB91", "ftdi_sio", "1"));
    QVERIFY(tree_.addAdapter("ttyUSB92", link::SerialPortKind::UsbSerial, {},
                             {"10c4", "ea60", "0001", "Silicon Labs", "CP2102"}));
    QVERIFY(tree_.setDriver("ttyUSB92", "cp210x"));
}

void LowLatencyTest::cleanup()
{
    sim_.stop();
}

Traced LowLatencyTest::run(const QString& tty, const QStringList& arguments)
{
    pty_ = startEmulator(sim_, {}).value(0);
    const QString node = tty.isEmpty() ? pty_ : tree_.node(tty);
    const QString log = logs_.filePath(QStringLiteral("%1.trace").arg(tty.isEmpty() ? "pty" : tty));
    QStringList command{
        strace_,
        "-f",
        "-qq",
        "-e",
        "trace=ioctl",
        "-o",
        log,
        unshare_,
        "--user",
        "--map-root-user",
        "--mount",
        "sh",
        "-c",
        "mount --bind \"$0\" /sys/class/tty && { [ \"$1\" = \"$2\" ] || mount --bind \"$1\" \"$2\"; } "
        "&& shift 2 && exec \"$@\"",
        tree_.folders().ttyClass,
        pty_,
        node};
    QStringList programArguments = arguments;
    programArguments.replaceInStrings("DEVICE", node);
    CliProcess process(programArguments, command);
    const CliResult result = process.finish();
    sim_.stop();
    return {serialIoctls(log), result};
}

void LowLatencyTest::loweredOnlyOnFtdiAboveOne_data()
{
    QTest::addColumn<QString>("tty"); // empty: the pty itself
    QTest::addColumn<int>("asked");   // TIOCGSERIAL calls for the timer, each answered ENOTTY by the pty
    QTest::newRow("ftdi_sio at 16 ms") << "ttyUSB90" << 1;
    QTest::newRow("ftdi_sio at 1 ms") << "ttyUSB91" << 0;
    QTest::newRow("cp210x, no timer") << "ttyUSB92" << 0;
}

void LowLatencyTest::loweredOnlyOnFtdiAboveOne()
{
    QFETCH(QString, tty);
    QFETCH(int, asked);
    // The programs around it ask too (the shell of the namespace): what a pty
    // of its own, without a tree entry, sees is the base.
    const Traced base = run({}, {"--json", "get", "mtu", "-p", "DEVICE"});
    const Traced traced = run(tty, {"--json", "get", "mtu", "-p", "DEVICE"});
    QVERIFY2(traced.result.exitCode == 0, qPrintable(traced.result.describe()));
    QCOMPARE(traced.result.json()["ports"][0]["registers"][0]["value"].toInt(), 64);
    QCOMPARE(traced.ioctls.filter("TIOCGSERIAL").size(), base.ioctls.filter("TIOCGSERIAL").size() + asked);
    QCOMPARE(traced.ioctls.filter("ENOTTY").size(), base.ioctls.filter("ENOTTY").size() + asked);
    // The pty refuses the question, so the flag is never set there.
    QCOMPARE(traced.ioctls.filter("TIOCSSERIAL"), QStringList{});
    QVERIFY2(traced.result.err.isEmpty(), traced.result.err.constData());
}

void LowLatencyTest::recordKeepsTheDriverAndTimerAsFound()
{
    const QString store = QStringLiteral("sqlite:") + folder_.path("records.sqlite");
    const Traced traced = run("ttyUSB90", {"--json", "--records", store, "set", "mtu=50", "-p", "DEVICE"});
    QVERIFY2(traced.result.exitCode == 0, qPrintable(traced.result.describe()));
    const QJsonObject port = traced.result.json()["ports"][0].toObject();
    QCOMPARE(port["adapter"]["driver"].toString(), "ftdi_sio");
    QCOMPARE(port["adapter"]["latency_timer_ms"].toInt(), 16);
    const CliResult shown =
        runCli({"--records", store, "records", "show", port["record_id"].toString(), "--format", "json"});
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.describe()));
    const QJsonObject record = shown.json()["record"].toObject();
    QCOMPARE(record["adapter"]["driver"].toString(), "ftdi_sio");
    QCOMPARE(record["adapter"]["latency_timer_ms"].toInt(), 16);
    QCOMPARE(record["line_speed"].toInt(), 2400);
}

void LowLatencyTest::portsAndDoctorShowTheTimer()
{
    const Traced ports = run("", {"--json", "ports"});
    QVERIFY2(ports.result.exitCode == 0, qPrintable(ports.result.describe()));
    QStringList shown;
    for (const QJsonValue& port : ports.result.json()["ports"].toArray())
        shown.append(QStringLiteral("%1 %2 %3")
                         .arg(port["device"].toString(), port["driver"].toString("-"))
                         .arg(port["latency_timer_ms"].toInt(-1)));
    QCOMPARE(shown, (QStringList{"/dev/ttyUSB90 ftdi_sio 16", "/dev/ttyUSB91 ftdi_sio 1",
                                 "/dev/ttyUSB92 cp210x -1"}));

    const Traced doctor = run("ttyUSB90", {"doctor", "DEVICE"});
    QVERIFY2(doctor.result.exitCode == 0, qPrintable(doctor.result.describe()));
    QVERIFY2(
        doctor.result.out.contains(
            "ok      adapter: driver ftdi_sio, latency timer 16 ms: the adapter holds each reply up to 16 ms "
            "before the PC sees it; ardenza-cli and the window lower it to 1 ms at each opening"),
        doctor.result.out.constData());
    const Traced other = run("ttyUSB92", {"doctor", "DEVICE"});
    QVERIFY2(other.result.out.contains("ok      adapter: driver cp210x, no latency timer"),
             other.result.out.constData());
}

QTEST_GUILESS_MAIN(LowLatencyTest)
#include "test_low_latency_on_ftdi.moc"
