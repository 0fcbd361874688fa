// The real programs survey the serial ports without opening any device:
// ardenza-cli's ports and doctor, and the window at start-up, each run under
// strace with a fake sysfs tty class folder mounted over /sys/class/tty (in a
// mount namespace of its own). The tree has a UART of the 8250 driver, which
// a survey that asks the driver opens, and USB adapters; the devices it names
// do not exist, so even a wrong opening touches nothing real.
#include "CliRun.h"
#include "support/FakeSerialTree.h"
#include "support/MountNamespace.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ardenza;
using namespace ardenza::testing;

namespace {

struct Traced {
    QStringList opened; // every file the process tree opened, directories left out
    QByteArray out;     // what the program wrote on stdout
    int exitCode = -1;
};

// The files in an strace log of open and openat calls, whether or not they opened.
QStringList openedFiles(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no trace)")};
    static const QRegularExpression call(
        QStringLiteral("open(?:at)?\\((?:[A-Z_]+, |\\d+, )?\"([^\"]*)\", ([A-Z_|0-9]+)"));
    QStringList files;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = call.match(QString::fromUtf8(line));
        if (match.hasMatch() && !match.captured(2).contains(QLatin1String("O_DIRECTORY")))
            files.append(match.captured(1));
    }
    return files;
}

// Serial device nodes: what a survey must never open.
QStringList serialNodes(const QStringList& files)
{
    static const QRegularExpression node(QStringLiteral("^/dev/(tty|serial/)"));
    return files.filter(node);
}

} // namespace

class SurveyOpensNoDeviceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void portsListsTheTreeWithoutOpeningIt();
    void doctorOpensOnlyThePortItExamines();
    void windowStartsWithoutOpeningAPort();
    void portThatNamesNone_badUsageAndNothingOpened_data();
    void portThatNamesNone_badUsageAndNothingOpened();

private:
    // program with arguments under strace, with the fake tree as /sys/class/tty.
    QStringList wrapper(const QString& log) const;
    Traced run(const QString& program, const QStringList& arguments);

    FakeSerialTree tree_;
    QTemporaryDir logs_;
    QString strace_, unshare_;
};

void SurveyOpensNoDeviceTest::initTestCase()
{
    const NamespaceTools tools = namespaceTools();
    QVERIFY2(tools.missing.isEmpty(), qPrintable(tools.missing));
    if (!tools.allowed)
        QSKIP("this machine lets no user have a mount namespace of their own");
    strace_ = tools.strace;
    unshare_ = tools.unshare;

    QVERIFY(tree_.isValid());
    QVERIFY(tree_.addVirtual("tty1"));
    QVERIFY(tree_.addUart("ttyS90", 4));
    QVERIFY(tree_.addUart("ttyS91", 0));
    QVERIFY(tree_.addAdapter("ttyUSB90", link::SerialPortKind::UsbSerial, {},
                             {"0403", "6001", "A10K1234", "FTDI", "FT232R USB UART"}));
    QVERIFY(tree_.addAdapter("ttyACM90", link::SerialPortKind::CdcAcm, {},
                             {"2341", "0043", "", "Arduino", "Uno"}));
}

QStringList SurveyOpensNoDeviceTest::wrapper(const QString& log) const
{
    return {strace_,
            "-f",
            "-qq",
            "-e",
            "trace=open,openat",
            "-o",
            log,
            unshare_,
            "--user",
            "--map-root-user",
            "--mount",
            "sh",
            "-c",
            "mount --bind \"$0\" /sys/class/tty && exec \"$@\"",
            tree_.folders().ttyClass};
}

Traced SurveyOpensNoDeviceTest::run(const QString& program, const QStringList& arguments)
{
    const QString log = logs_.filePath(QFileInfo(program).fileName() + ".trace");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList command = wrapper(log) << program << arguments;
    process.start(command.takeFirst(), command);
    process.waitForFinished(120000);
    return {openedFiles(log), process.readAllStandardOutput(),
            process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1};
}

void SurveyOpensNoDeviceTest::portsListsTheTreeWithoutOpeningIt()
{
    const Traced ports = run(ARDENZA_CLI_PROGRAM, {"ports", "--json"});
    QCOMPARE(serialNodes(ports.opened), QStringList{});
    QCOMPARE(ports.exitCode, 0);
    QStringList listed;
    for (const QJsonValue& port : QJsonDocument::fromJson(ports.out).object()["ports"].toArray())
        listed.append(QStringLiteral("%1 COM%2 %3:%4 %5")
                          .arg(port["device"].toString())
                          .arg(port["com"][0].toInt())
                          .arg(port["vid"].toString(), port["pid"].toString(), port["serial"].toString()));
    QCOMPARE(listed, (QStringList{"/dev/ttyACM90 COM1 2341:0043 ", "/dev/ttyUSB90 COM2 0403:6001 A10K1234",
                                  "/dev/ttyS90 COM3 : "}));
    QVERIFY2(ports.opened.contains("/sys/class/tty/ttyS90/type"), "the survey ran in the traced program");
}

void SurveyOpensNoDeviceTest::doctorOpensOnlyThePortItExamines()
{
    sim::EmulatorProcess emulator(ARDENZA_SIM_PROGRAM);
    const QString device = startEmulator(emulator, {}).value(0);
    const Traced doctor = run(ARDENZA_CLI_PROGRAM, {"doctor", "-p", device});
    QCOMPARE(serialNodes(doctor.opened), QStringList{});
    QCOMPARE(doctor.exitCode, 0);
    QVERIFY(doctor.opened.contains(device));

    // A COM number is found through the survey; its device is not in this /dev.
    const Traced numbered = run(ARDENZA_CLI_PROGRAM, {"doctor", "-p", "COM2"});
    QCOMPARE(serialNodes(numbered.opened), QStringList{});
    QCOMPARE(numbered.exitCode, 69);
    QVERIFY2(numbered.opened.contains("/sys/class/tty/ttyS90/type"), "the survey ran in the traced program");
}

void SurveyOpensNoDeviceTest::windowStartsWithoutOpeningAPort()
{
    const QString log = logs_.filePath("window.trace");
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList command = wrapper(log) << ARDENZA_WINDOW_PROBE;
    window.start(command.takeFirst(), command);
    // Its first line comes once the window is up, the COM list's tooltips filled.
    while (!window.canReadLine())
        QVERIFY2(window.waitForReadyRead(30000), "the window did not come up");
    QVERIFY(window.readLine().startsWith("{\"window\""));
    window.closeWriteChannel();
    QVERIFY(window.waitForFinished(30000));
    const QStringList opened = openedFiles(log);
    QCOMPARE(serialNodes(opened), QStringList{});
    QCOMPARE(window.exitCode(), 0);
    QVERIFY2(opened.contains("/sys/class/tty/ttyS90/type"), "the survey ran in the traced program");
}

// What an unset variable leaves (-p "$PORT", doctor "$PORT", -p "COM$N")
// names no port: it once named the first port without a by-id name.
void SurveyOpensNoDeviceTest::portThatNamesNone_badUsageAndNothingOpened_data()
{
    QTest::addColumn<QStringList>("arguments");
    // clang-format off
    QTest::newRow("set -p \"\"") << QStringList{"--records", "none", "set", "power=6", "-p", ""};
    QTest::newRow("set -p blank") << QStringList{"--records", "none", "set", "power=6", "-p", " "};
    QTest::newRow("get -p COM") << QStringList{"get", "power", "-p", "COM"};
    QTest::newRow("read, one of two ports blank") << QStringList{"read", "-p", "ttyUSB90", "-p", ""};
    QTest::newRow("doctor \"\"") << QStringList{"doctor", ""};
    QTest::newRow("doctor -p \"\"") << QStringList{"-p", "", "doctor"};
    // clang-format on
}

void SurveyOpensNoDeviceTest::portThatNamesNone_badUsageAndNothingOpened()
{
    QFETCH(QStringList, arguments);
    const Traced traced = run(ARDENZA_CLI_PROGRAM, arguments);
    QCOMPARE(serialNodes(traced.opened), QStringList{});
    QCOMPARE(traced.exitCode, 64);
}

QTEST_GUILESS_MAIN(SurveyOpensNoDeviceTest)
#include "test_survey_opens_no_device.moc"
