// Every command of ardenza-cli as a user runs it, against ardenza-sim: in this
// process, but where another user or a terminal needs a program.
#include "CliInProcess.h"
#include "ardenza/Version.h"
#include "sim/EmulatorProcess.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

namespace {

// Collects one int per element of the port's "registers" array, in array order. An explicit JSON
// null becomes -1. A field that is missing altogether reads as 0, the default of toInt.
QList<int> column(const QJsonObject& port, const char* field)
{
    QList<int> values;
    for (const QJsonValue& entry : port["registers"].toArray())
        values.append(entry[field].isNull() ? -1 : entry[field].toInt());
    return values;
}

} // namespace

// Each case starts ardenza-sim through sim_ and drives the CLI with runInProcess, or with a real
// process where a terminal or another user is needed. cleanup stops the emulator after every case.
// Profiles and trace files go into folder_, which all the cases share.
class CliCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void applyThenDiffThenRead_givesOneJsonDocumentEach();
    void applyWrites_data();
    void applyWrites();
    void readShowsValuesWithTheWindowsTexts();
    void setTakesNamesAndCaptions_data();
    void setTakesNamesAndCaptions();
    void dryRunPrintsTheFramesAndOpensNothing();
    void traceHasEveryOpeningFrameAndReply_groupedPerPort();
    void portsListsCommappedDevicesAndWhoHoldsThem();
    void doctor_data();
    void doctor();
    void progressShows_onlyOnATerminal();
    void versionHelpAndManualPage();
    void commandHelpIsItsOwn_data();
    void commandHelpIsItsOwn();

private:
    // Cases that need one emulated module take the first device path that startEmulator returns.
    QString startSim(const QStringList& arguments = {}) { return startEmulator(sim_, arguments).first(); }

    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    TestFolder folder_;
};

// QtTest calls cleanup after every case and after every data row. Each row therefore starts an
// emulator of its own, with the start values it asks for.
void CliCommandsTest::cleanup()
{
    sim_.stop();
}

// The order of the steps matters. The first diff sees the module as it starts, with all 13
// registers differing and exit 1. apply then writes them. The later diff and read pass -b 19200
// because the applied profile sets the module's Data Rate to 19200.
void CliCommandsTest::applyThenDiffThenRead_givesOneJsonDocumentEach()
{
    const QString device = startSim();
    const QString profile = folder_.write("line.qcf", profileText());

    const CliResult before = runInProcess({"--json", "diff", profile, "-p", device});
    QVERIFY2(before.exitCode == 1, qPrintable(before.describe()));
    QCOMPARE(namesWhere(before.json()["ports"][0].toObject(), "result", "differs").size(), 13);

    const CliResult applied = runInProcess({"--json", "apply", profile, "-p", device});
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.describe()));
    QJsonParseError parse{};
    const QJsonObject document = QJsonDocument::fromJson(applied.out, &parse).object();
    // A parse error here would mean that something other than the JSON document was written to
    // stdout.
    QCOMPARE(parse.error, QJsonParseError::NoError); // stdout holds the document and nothing else
    QCOMPARE(applied.err, QByteArray());
    QCOMPARE(document["schema_version"].toInt(), 1);
    QCOMPARE(document["command"].toString(), "apply");
    QCOMPARE(document["exit_code"].toInt(), 0);
    QCOMPARE(document["profile"]["path"].toString(), profile);
    // The digest is taken over the same bytes that were written to the profile file, so the
    // document must hash the file as read.
    QCOMPARE(document["profile"]["sha256"].toString(),
             QCryptographicHash::hash(profileText(), QCryptographicHash::Sha256).toHex());
    const QJsonObject port = document["ports"][0].toObject();
    QCOMPARE(port["device"].toString(), device);
    // No -b was given, so this run talked at 2400 baud. The trace test shows the same speed when a
    // port is opened without -b.
    QCOMPARE(port["speed"].toInt(), 2400);
    QCOMPARE(port["status"].toString(), "ok");
    QCOMPARE(port["exit_code"].toInt(), 0);
    QVERIFY(port["elapsed_ms"].toDouble() > 0);
    // The emulator's device carries no USB details, so "usb" is present as null.
    QVERIFY(port["usb"].isNull());
    QCOMPARE(column(port, "expected"), profileValues);
    QCOMPARE(column(port, "before"), freshModuleValues);
    QCOMPARE(column(port, "after"), profileValues);
    QCOMPARE(port["speed_now"].toInt(), 19200); // the profile's Data Rate
    // Read, write, read-back; Data Rate's read-back once at the old speed too.
    QCOMPARE(column(port, "attempts"), QList<int>(12, 3) << 4);
    QCOMPARE(namesWhere(port, "result", "written").size(), 13);
    // Index 10 is power in the register order shown by `all` in applyWrites_data: tx-channel is 0
    // and data-rate is 12.
    const QJsonObject power = port["registers"][10].toObject();
    QCOMPARE(power["name"].toString(), "power");
    QCOMPARE(power["address"].toString(), "0x02");
    QCOMPARE(power["key"].toString(), "para_02");
    QCOMPARE(power["meaning"].toString(), "+2dBm Narrow");

    // -b 19200 is required because the module now answers at the Data Rate the profile gave it.
    const CliResult after = runInProcess({"--json", "-b", "19200", "diff", profile, "-p", device});
    QVERIFY2(after.exitCode == 0, qPrintable(after.describe()));
    QCOMPARE(namesWhere(after.json()["ports"][0].toObject(), "result", "same").size(), 13);

    const CliResult read = runInProcess({"-b", "19200", "read", "--format", "json", "-p", device});
    QCOMPARE(column(read.json()["ports"][0].toObject(), "value"), profileValues);
}

// Each row gives the emulator's start values, extra apply options, the registers expected as
// written, their "result" and their attempt count. Registers not written must read "same" with one
// attempt.
void CliCommandsTest::applyWrites_data()
{
    QTest::addColumn<QString>("startValues");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("result");      // of the written registers
    QTest::addColumn<int>("writtenAttempts"); // per written register
    // profileRegisters() starts the module with the profile's own values. Rows append register
    // settings to make chosen registers differ.
    const QString asProfile = profileRegisters();
    // The 13 register names, in the order the JSON reports them, which is also the order
    // namesWhere returns.
    const QStringList all{"tx-channel", "rx-channel",     "tx-timeout", "mtu",         "group-id",
                          "sleep-mode", "version-output", "crc-check",  "ack-on-wake", "csma",
                          "power",      "network-mode",   "data-rate"};
    // clang-format off
    QTest::newRow("what differs") << asProfile + ",0x09=64,0x02=3" << QStringList{} << QStringList{"mtu", "power"}
                                  << "written" << 3;
    // With nothing differing, nothing is written. writtenAttempts is then never consulted.
    QTest::newRow("nothing differs") << asProfile << QStringList{} << QStringList{} << "written" << 3;
    QTest::newRow("--all") << asProfile << QStringList{"--all"} << all << "written" << 3;
    QTest::newRow("--set over the profile") << asProfile << QStringList{"--set", "mtu=50", "--set", "csma=Enabled"}
                                            << QStringList{"mtu", "csma"} << "written" << 3;
    // 0x00 is tx-channel. Without read-back, a written register takes 2 attempts, a read and a
    // write, instead of 3.
    QTest::newRow("--no-verify") << asProfile + ",0x00=0" << QStringList{"--no-verify"}
                                 << QStringList{"tx-channel"} << "written-unverified" << 2;
    // clang-format on
}

// All rows start with the profile's Data Rate, so the CLI opens at 19200. Every register is read
// once. Only the registers listed as written get the extra write and, unless --no-verify is given,
// the read-back.
void CliCommandsTest::applyWrites()
{
    QFETCH(QString, startValues);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, written);
    QFETCH(QString, result);
    QFETCH(int, writtenAttempts);
    const QString device = startSim({"--registers", startValues});
    const QString profile = folder_.write("line.qcf", profileText());

    // The module talks at the 19200 baud of its Data Rate, as the profile has it.
    const CliResult applied =
        runInProcess(QStringList{"--json", "-b", "19200", "apply", profile, "-p", device} + arguments);
    QVERIFY2(applied.exitCode == 0, qPrintable(applied.describe()));
    const QJsonObject port = applied.json()["ports"][0].toObject();
    // namesWhere yields names in register order, so each row's `written` list must follow that
    // order, for example mtu before csma.
    QCOMPARE(namesWhere(port, "written", true), written);
    QCOMPARE(namesWhere(port, "result", result), written);
    for (const QJsonValue& entry : port["registers"].toArray())
        QCOMPARE(entry["attempts"].toInt(), entry["written"].toBool() ? writtenAttempts : 1);
    // Every register not written must report "same". With the "what differs" row that is 13 - 2 =
    // 11.
    QCOMPARE(namesWhere(port, "result", "same").size(), 13 - written.size());
}

void CliCommandsTest::readShowsValuesWithTheWindowsTexts()
{
    // The start values set power, network-mode, data-rate, sleep-mode and csma. Data Rate 5 is the
    // 115200 setting that the "data rate caption" row of setTakesNamesAndCaptions_data also shows.
    const QString device = startSim({"--registers", "0x02=6,0x04=0,0x03=5,0x0D=2,0x0B=7"});
    const CliResult read = runInProcess({"-b", "115200", "read", "-p", device}); // Data Rate 5
    QVERIFY2(read.exitCode == 0, qPrintable(read.describe()));
    const QString out = QString::fromUtf8(read.out);
    QVERIFY(out.startsWith(QStringLiteral("== %1, 115200 baud: ok").arg(device)));
    // Each row is a regex of name, address, value and caption, split by runs of spaces. csma's 7
    // has no caption and is shown as "?", escaped here as \?.
    for (const char* row :
         {"tx-timeout +0x05 +16 +16\n", "power +0x02 +6 +7dBm Narrow\n", "network-mode +0x04 +0 +Slave\n",
          "data-rate +0x03 +5 +115.200\n", "sleep-mode +0x0D +2 +Standby\n", "csma +0x0B +7 +\\?\n"})
        QVERIFY2(out.contains(QRegularExpression(QString::fromLatin1(row))), row);
    // Two lines precede the 13 register rows.
    QCOMPARE(out.count(QLatin1Char('\n')), 1 + 1 + 13);
}

// The assignment names a register by its short name, address, profile key or in any letter case.
// The value is given as a caption, read-back text or number. readName reads the register back
// under another of its names, so both are shown to refer to the same register.
void CliCommandsTest::setTakesNamesAndCaptions_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("readName");
    QTest::addColumn<int>("value");
    // clang-format off
    QTest::newRow("short name and caption") << "power=+7dBm Narrow" << "0x02" << 6;
    QTest::newRow("address and read-back text") << "0x02=7dBm Narrow" << "power" << 6;
    QTest::newRow("profile key and register value") << "para_04=0" << "network-mode" << 0;
    QTest::newRow("list caption standing for 0x80") << "network-mode=Normal" << "para_04" << 128;
    QTest::newRow("data rate caption") << "data-rate=115.200" << "data-rate" << 5;
    QTest::newRow("option caption in any case") << "CSMA=disabled" << "csma" << 0;
    // 0xC8 is 12*16 + 8 = 200.
    QTest::newRow("number in hex") << "tx-timeout=0xC8" << "tx-timeout" << 200;
    // clang-format on
}

void CliCommandsTest::setTakesNamesAndCaptions()
{
    QFETCH(QString, assignment);
    QFETCH(QString, readName);
    QFETCH(int, value);
    const QString device = startSim();
    const CliResult set = runInProcess({"set", assignment, "-p", device});
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    // The plain-text output marks each register it set with " written" at the end of its line.
    QVERIFY(set.out.contains(" written\n"));
    // A Data Rate written makes the module talk at its speed.
    const CliResult got = runInProcess({"--json", "-b", "auto", "get", readName, "-p", device});
    QCOMPARE(got.json()["ports"][0]["registers"][0]["value"].toInt(), value);
}

// The device path does not exist, yet the run succeeds: a dry run only prints the 13 frames it
// would send. The JSON run further down gives no -p at all, where read or set would be refused for
// lacking a port.
void CliCommandsTest::dryRunPrintsTheFramesAndOpensNothing()
{
    const QString profile = folder_.write("line.qcf", profileText());
    const CliResult dry = runInProcess(
        {"apply", profile, "--dry-run", "--set", "network-mode=Normal", "-p", "/dev/ardenza-missing"});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.describe()));
    const QString out = QString::fromUtf8(dry.out);
    // 30 is 0x1E, so the tx-timeout frame ends in 1E.
    QVERIFY2(out.contains(QRegularExpression("tx-timeout +0x05 +30 +FF 02 05 1E\n")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("network-mode +0x04 +128 +FF 03 04 FE 00\n")), qPrintable(out));
    // Every register gets one frame, and each frame contains " FF 0".
    QCOMPARE(out.count(QStringLiteral(" FF 0")), 13);

    const CliResult json = runInProcess({"--json", "apply", profile, "--dry-run"});
    const QJsonArray frames = json.json()["frames"].toArray();
    QCOMPARE(frames.size(), 13);
    // frames[2] is tx-timeout, the third register in order.
    QCOMPARE(frames[2]["frame"].toString(), "FF 02 05 1E");
    QCOMPARE(json.json()["dry_run"].toBool(), true);
}

// With two emulated ports, the trace file has to hold each port's events in one block: open, two
// request and reply pairs, close. That makes 2 * 6 = 12 lines.
void CliCommandsTest::traceHasEveryOpeningFrameAndReply_groupedPerPort()
{
    const QStringList devices = startEmulator(sim_, {"--count", "2"});
    const QString traceFile = folder_.path("trace.txt");
    const CliResult got =
        runInProcess({"--trace", traceFile, "get", "mtu", "power", "-p", devices[0], "-p", devices[1]});
    QVERIFY2(got.exitCode == 0, qPrintable(got.describe()));
    QFile file(traceFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 0x40 is 64, the mtu value the emulator starts with.
    const QStringList events{"open 2400 baud", "> FF 02 FE 09", "< 06 09 40",
                             "> FF 02 FE 02",  "< 06 02 03",    "close"};
    QCOMPARE(lines.size(), 2 * events.size());
    for (int port = 0; port < 2; ++port)
        for (int event = 0; event < events.size(); ++event) {
            const QString& line = lines[port * events.size() + event];
            // Each line is the device path, an elapsed time with three decimals such as "+12.345
            // ms", and the event. The device path is escaped because it is matched as literal
            // text.
            QVERIFY2(QRegularExpression(QStringLiteral("^%1 \\+\\d+\\.\\d{3} ms %2$")
                                            .arg(QRegularExpression::escape(devices[port]),
                                                 QRegularExpression::escape(events[event])))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        }

    // "-" sends the trace to stderr, so the reply lines must not reach stdout.
    const CliResult toStderr = runInProcess({"--trace", "-", "get", "mtu", "-p", devices[0]});
    QVERIFY(toStderr.err.contains("< 06 09 40"));
    QVERIFY(!toStderr.out.contains("< 06"));
}

// ARDENZA_COM3 maps the emulated device to COM3. The ports listing is compared once with the port
// free and once while a second program holds it.
void CliCommandsTest::portsListsCommappedDevicesAndWhoHoldsThem()
{
    const QString device = startSim();
    QProcessEnvironment environment = cliEnvironment();
    environment.insert("ARDENZA_COM3", device);
    // Returns the listing's entry for the emulated device, or an empty object when it is not
    // listed.
    const auto entryFor = [&] {
        const CliResult result = runInProcess({"--json", "ports"}, environment);
        for (const QJsonValue& entry : result.json()["ports"].toArray())
            if (entry["device"].toString() == device)
                return entry.toObject();
        return QJsonObject();
    };
    const QJsonObject free = entryFor();
    QCOMPARE(free["com"].toArray(), QJsonArray{3});
    QCOMPARE(free["busy"].toBool(), false);

    QProcess holder;
    holder.start(QStringLiteral(PORT_HOLDER_PROGRAM), {device});
    // waitForReadyRead returns once the holder has printed something. The port is only listed as
    // held after that.
    QVERIFY(holder.waitForReadyRead(10000));
    const qint64 holderPid = holder.processId();
    const QJsonObject held = entryFor();
    // Closing the holder's stdin is expected to end it, and waitForFinished checks that it does.
    // The listing taken while it ran is already stored in `held`.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(held["busy"].toBool(), true);
    // Only the holder flagged as blocking is checked for its program name and pid.
    QJsonObject blocking;
    for (const QJsonValue& entry : held["holders"].toArray())
        if (entry["blocking"].toBool())
            blocking = entry.toObject();
    QCOMPARE(blocking["program"].toString(), "port_holder");
    QCOMPARE(blocking["pid"].toInteger(), holderPid);

    // The text run comes after the holder has finished, so the row ends in "no". Its seven "-"
    // columns stand for fields this emulated device leaves empty.
    const QString out = QString::fromUtf8(runInProcess({"ports"}, environment).out);
    QVERIFY2(
        out.contains(QRegularExpression(
            QStringLiteral("COM3 +%1 +- +- +- +- +- +- +- +no\n").arg(QRegularExpression::escape(device)))),
        qPrintable(out));
}

// The exit codes follow the help's table: 69 for a missing device or no reply, 75 for a busy port,
// 77 for denied permission. The fix is matched as a substring, so a pid or a following text may
// come after it.
void CliCommandsTest::doctor_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("holder"); // the name a port holder runs under; empty: none
    QTest::addColumn<bool>("nobody");
    QTest::addColumn<QString>("port"); // @port: the emulated module's; @node: a node for it in group dialout
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("failedCheck");
    QTest::addColumn<QString>("fix");
    const QStringList none;
    // clang-format off
    QTest::newRow("all well") << none << "" << false << "@port" << 0 << "" << "";
    QTest::newRow("missing device") << none << "" << false << "/dev/ardenza-missing" << 69
                                    << "device" << "plug the adapter in";
    // The holder program is copied under this name, so doctor sees a program called port_holder,
    // ModemManager or brltty. The test then checks that doctor offers the fix for that name.
    QTest::newRow("held by another program") << none << "port_holder" << false << "@port" << 75
                                             << "holders" << "end port_holder (pid ";
    QTest::newRow("held by ModemManager") << none << "ModemManager" << false << "@port" << 75
                                          << "holders" << "sudo systemctl stop ModemManager";
    QTest::newRow("held by brltty") << none << "brltty" << false << "@port" << 75
                                    << "holders" << "sudo apt remove brltty";
    QTest::newRow("not in the device's group") << none << "" << true << "@node"
                                               << 77 << "permission"
                                               << "sudo usermod -aG dialout nobody, then log out and in again";
    // A pty lets its group write only.
    QTest::newRow("group may not read either") << none << "" << true << "@port"
                                               << 77 << "permission"
                                               << "a udev rule with GROUP=\"dialout\", MODE=\"0660\"";
    QTest::newRow("no module answers") << QStringList{"--fault", "no-reply"} << "" << false << "@port"
                                       << 69 << "module" << "check the wiring";
    // clang-format on
}

// Each row runs doctor in JSON on one port. All checks before the last must pass. The last check
// is either the failing one, with its fix, or "module" passed when all is well.
void CliCommandsTest::doctor()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QString, holder);
    QFETCH(bool, nobody);
    QFETCH(QString, port);
    QFETCH(int, expected);
    QFETCH(QString, failedCheck);
    QFETCH(QString, fix);
    // Running as nobody needs root, so these rows are skipped under any other user.
    if (nobody && ::geteuid() != 0)
        QSKIP("running the tool as another user needs root");
    const QString device = startSim(simArguments);
    if (port == "@port")
        port = device;
    // Makes a character device node that shares the emulator's device number, owned by root and
    // group dialout. The folder is opened up to others so that nobody can reach the node, only to
    // be refused by its group permission.
    if (port == "@node") {
        port = folder_.path("ttyArdenza");
        struct stat status {};
        QCOMPARE(::stat(qPrintable(device), &status), 0);
        QFile::setPermissions(folder_.path(QString()), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther);
        // mknod's mode is reduced by the umask, so the chmod below sets 0660 explicitly.
        QCOMPARE(::mknod(qPrintable(port), S_IFCHR | 0660, status.st_rdev), 0);
        // getgrnam returns null when no group "dialout" exists, so this step relies on that group
        // being present.
        QCOMPARE(::chown(qPrintable(port), 0, ::getgrnam("dialout")->gr_gid), 0);
        QCOMPARE(::chmod(qPrintable(port), 0660), 0);
    }
    QProcess holding;
    if (!holder.isEmpty()) {
        const QString program = folder_.path(holder);
        // QFile::copy does not overwrite an existing file. A copy left from an earlier row is
        // removed first.
        QFile::remove(program);
        QVERIFY(QFile::copy(QStringLiteral(PORT_HOLDER_PROGRAM), program));
        holding.start(program, {device});
        QVERIFY(holding.waitForReadyRead(10000));
    }
    // Rows run as nobody get the asNobody() wrapper. All others get no wrapper.
    const CliResult result =
        runHereUnlessWrapped({"--json", "doctor", port}, nobody ? asNobody() : QStringList());
    // The holder is released only after doctor has run, so doctor sees the port as held.
    holding.closeWriteChannel();
    holding.waitForFinished(10000);

    QVERIFY2(result.exitCode == expected, qPrintable(result.describe()));
    const QJsonArray checks = result.json()["ports"][0]["checks"].toArray();
    QVERIFY(!checks.isEmpty());
    // index + 1 stops before the last check, which is judged separately below.
    for (int index = 0; index + 1 < checks.size(); ++index)
        QVERIFY(checks[index]["passed"].toBool());
    const QJsonObject last = checks.last().toObject();
    if (failedCheck.isEmpty()) {
        QCOMPARE(last["check"].toString(), "module");
        QVERIFY(last["passed"].toBool());
    } else {
        QCOMPARE(last["check"].toString(), failedCheck);
        QVERIFY(!last["passed"].toBool());
        QVERIFY2(last["fix"].toString().contains(fix), qPrintable(last["fix"].toString()));
    }
}

// A piped run must write no progress at all. Under script, the CLI gets a terminal, and the copied
// output must show the progress line redrawn with a carriage return and an erase-line sequence.
void CliCommandsTest::progressShows_onlyOnATerminal()
{
    const QString device = startSim();
    const CliResult piped = runInProcess({"read", "-p", device});
    QCOMPARE(piped.err, QByteArray());
    // script gives the program a terminal of its own and copies what it writes.
    QProcess terminal;
    terminal.setProcessEnvironment(cliEnvironment());
    // script's -q keeps its own messages out, -e returns the command's exit code, and -c gives the
    // command. /dev/null throws away the transcript file.
    terminal.start("script",
                   {"-qec", QStringLiteral("%1 read -p %2").arg(ARDENZA_CLI_PROGRAM, device), "/dev/null"});
    QVERIFY(terminal.waitForFinished(60000));
    QCOMPARE(terminal.exitCode(), 0);
    const QByteArray seen = terminal.readAllStandardOutput();
    QVERIFY2(seen.contains("\r\033[Ktransactions per port: 13/13"), seen.constData());
    QVERIFY(seen.contains("data-rate"));
}

void CliCommandsTest::versionHelpAndManualPage()
{
    QCOMPARE(runInProcess({"--version"}).out, QByteArray("ardenza-cli " ARDENZA_VERSION "\n"));
    const CliResult help = runInProcess({"--help"});
    QCOMPARE(help.exitCode, 0);
    // The help must end with exactly this table. On failure, the same number of bytes from the end
    // of the help is printed.
    const QByteArray exitStatus =
        "Exit status:\n"
        "    0  all well\n"
        "    1  a module differs from the profile, or a read-back after a write differs\n"
        "   64  bad usage\n"
        "   65  a bad profile or value\n"
        "   66  the profile cannot be read, no record has the id asked for, or the records store to read "
        "does "
        "not exist\n"
        "   69  no reply, or the port is not present; or the records store cannot be reached, or the board "
        "cannot listen on its address\n"
        "   74  the device failed during the job (it vanished, refused or cut short a reply), an output file "
        "could not be written, or a module's record was not stored (not even in the spool)\n"
        "   75  the port is busy (another program holds it)\n"
        "   77  permission denied\n"
        "   78  the records store is refused, and left as it is: the file is not a database, its schema is "
        "one this program may not write (when it is raised so during a run, the run's records wait in the "
        "spool), or the server refuses the login (no such database or role, a wrong or missing password)\n"
        "  130  interrupted (SIGINT or SIGTERM)\n"
        "With several ports the most severe code wins (77 > 75 > 74 > 69 > 1); --json gives each port's "
        "own.\n";
    QVERIFY2(help.out.endsWith(exitStatus), help.out.right(exitStatus.size()).constData());
    // The manual page is checked as built at ARDENZA_CLI_MAN_PAGE. In roff, a hyphen in text is
    // written \-, so the options appear escaped.
    QFile manual(QStringLiteral(ARDENZA_CLI_MAN_PAGE));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QByteArray page = manual.readAll();
    QVERIFY(page.contains(".TH ARDENZA-CLI \"1\""));
    QVERIFY(page.contains("\"ardenza-cli " ARDENZA_VERSION "\" \"User Commands\"\n"));
    QVERIFY(page.contains("permission denied"));
    // The commands' own options are in it too, and those of records' own commands.
    for (const char* text : {"\\-\\-loop", "\\-\\-scan", "\\-\\-records", "\\-\\-since",
                             "records summary [\\-\\-by hour|day", "records sync:", "\n78\n"})
        QVERIFY2(page.contains(text), text);
    // Exit status and examples are sections of their own, once each.
    QCOMPARE(page.count(".SH \"EXIT STATUS\""), 1);
    QCOMPARE(page.count(".SH EXAMPLES"), 1);
    // "permission denied" must occur once. The page may not carry the help's own "Exit status:"
    // block besides its EXIT STATUS section.
    QCOMPARE(page.count("permission denied"), 1);
    QVERIFY(!page.contains("Exit status:"));
    QVERIFY(page.indexOf(".SH \"EXIT STATUS\"") < page.indexOf(".SH EXAMPLES"));
    QVERIFY(page.contains("\\fBardenza\\-cli \\-p COM1 read \\-\\-format qcf \\-o my\\-module.qcf\\fR\n"));
    QVERIFY(help.out.contains("Examples:\n  ardenza-cli ports\n"));
}

// A command's --help shows its own options and points at the rest.
void CliCommandsTest::commandHelpIsItsOwn_data()
{
    // Each row is a command path and a text that appears only in that command's own help.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("ownOption");
    QTest::newRow("read") << QStringList{"read"} << QByteArray("--format");
    QTest::newRow("apply") << QStringList{"apply"} << QByteArray("--loop");
    QTest::newRow("records") << QStringList{"records"} << QByteArray("--since");
    QTest::newRow("records summary") << QStringList{"records", "summary"} << QByteArray("--by");
    QTest::newRow("doctor") << QStringList{"doctor"} << QByteArray("PORT");
    QTest::newRow("board") << QStringList{"board"} << QByteArray("ADDRESS");
}

// A command's help must show its own option and end with the line that points at the full help and
// the manual. It must not contain texts that belong to the main help.
void CliCommandsTest::commandHelpIsItsOwn()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, ownOption);
    const CliResult help = runInProcess(command + QStringList{"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(ownOption), help.out.constData());
    QVERIFY2(
        help.out.endsWith("PORT, REG, VALUE, BAUD, records, examples and exit status: ardenza-cli --help, or "
                          "man ardenza-cli.\n"),
        help.out.right(200).constData());
    for (const char* elsewhere : {"FTDI", "Exit status:", "Examples:", "TIME is", "REG is"})
        QVERIFY2(!help.out.contains(elsewhere), elsewhere);
}

// QTEST_GUILESS_MAIN runs the cases under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CliCommandsTest)
#include "test_cli_commands.moc"
