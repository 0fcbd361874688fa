// ardenza-cli on several ports at once, interrupted, and in production mode
// with modules that come and go and what each slot waits for, against
// ardenza-sim; the hint after a job met no reply.
#include "CliInProcess.h"
#include "sim/EmulatorProcess.h"
#include "sim/PseudoTerminal.h"
#include "support/ProcessCpu.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

#include <csignal>

#include <poll.h>
#include <unistd.h>

using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

// Each private slot is a Qt Test function. All of them drive ardenza-cli, either in this process
// or as a child, against emulated modules started from ARDENZA_SIM_PROGRAM. cleanup() runs after
// each one.
class CliProductionTest : public QObject {
    Q_OBJECT
private slots:
    // Stops both emulators after every test function, and after every data row, so the next test's
    // startSims begins from freshly started modules.
    void cleanup();
    void fourPortsAtOnce_oneFailing_reportedInTheOrderGiven();
    // A function ending in _data adds the rows for the test of the same name, and Qt Test runs
    // that test once per row, each with its QFETCH values.
    void interruptedApply_saysWhatWasWrittenAndClosesThePort_data();
    void interruptedApply_saysWhatWasWrittenAndClosesThePort();
    void loop_appliesEachModuleAsItComesAndGoes();
    void loop_countsAFailedModule();
    void loop_pulledAdapterIsSaidOnceAndFoundAgainByItsName_data();
    void loop_pulledAdapterIsSaidOnceAndFoundAgainByItsName();
    void loop_saysEachSlotsStateOnce();
    void loop_onATerminal_showsALinePerSlot();
    void apply_endsWithThePortsTotal_data();
    void apply_endsWithThePortsTotal();
    void noReply_endsWithWhatDoctorWouldFind_data();
    void noReply_endsWithWhatDoctorWouldFind();

private:
    // Returns the device paths the emulator reports. The tests index them in the order the
    // emulator gives them, one per module asked for with --count.
    QStringList startSims(const QStringList& arguments) { return startEmulator(sim_, arguments); }
    // The link names the device, as a by-id name does.
    void pointLink(const QString& link, const QString& device);

    // The main emulator. pluggedBack_ is started only when an adapter comes back, so the new pty
    // sits at a node other than the vanished one.
    EmulatorProcess sim_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    EmulatorProcess pluggedBack_{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    // Shared by every test function, so a file such as line.qcf is simply written again by each
    // test that needs it.
    TestFolder folder_;
};

void CliProductionTest::cleanup()
{
    sim_.stop();
    pluggedBack_.stop();
}

void CliProductionTest::pointLink(const QString& link, const QString& device)
{
    // QFile::link does not replace an existing link, and a second data row uses the same folder
    // and name, so the old link must go first.
    QFile::remove(link); // an earlier row's
    QVERIFY(QFile::link(device, link));
}

void CliProductionTest::fourPortsAtOnce_oneFailing_reportedInTheOrderGiven()
{
    const QStringList devices = startSims({"--count", "4"});
    // Empties the third fixture, so devices[2] is the port expected to answer nothing.
    sim_.control("out 3");
    const QString profile = folder_.write("line.qcf", profileText());
    // Not in the emulator's order, so that the order given is what shows.
    const QStringList order{devices[3], devices[2], devices[0], devices[1]};
    QStringList arguments{"apply", profile};
    for (const QString& device : order)
        arguments << "-p" << device;

    // One port failing makes the whole run's exit code that port's 69, while the JSON still lists
    // all four ports in the order given.
    const CliResult json = runInProcess(QStringList{"--json"} + arguments);
    QVERIFY2(json.exitCode == 69, qPrintable(json.describe()));
    const QJsonArray ports = json.json()["ports"].toArray();
    QCOMPARE(ports.size(), 4);
    for (int index = 0; index < 4; ++index) {
        // The failing port wrote none of the profile's 13 registers; each other port wrote all 13
        // and exited 0.
        const bool failing = order[index] == devices[2];
        QCOMPARE(ports[index]["device"].toString(), order[index]);
        QCOMPARE(ports[index]["status"].toString(), failing ? "no-reply" : "ok");
        QCOMPARE(ports[index]["exit_code"].toInt(), failing ? 69 : 0);
        QCOMPARE(namesWhere(ports[index].toObject(), "written", true).size(), failing ? 0 : 13);
    }

    // Again as tables: one block per port, in the order given, none mixed into another, then their
    // total. The JSON run left three modules at the profile's 19200 baud, where none is looked for.
    const CliResult tables = runInProcess(arguments);
    // This run finds no module on any port, because the JSON run left the three working modules at
    // 19200 baud. The total line therefore counts four no-reply ports.
    QCOMPARE(tables.exitCode, 69);
    QStringList lines = QString::fromUtf8(tables.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.takeLast(), "total: 4 ports: 4 no-reply");
    // A header reads "== <device>, ..."; the device is the text before the first comma with the
    // leading "== " cut off.
    QStringList headers;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("== ")))
            headers.append(line.section(QLatin1Char(','), 0, 0).mid(3));
    QCOMPARE(headers, order);
    // The total was taken off above, so each port's block is exactly 15 lines: its "== " header,
    // one line starting "register ", and 13 register rows. That gives 4 * 15 = 60 lines.
    QCOMPARE(lines.size(), 4 * (1 + 1 + 13));
    for (int block = 0; block < 4; ++block) {
        QVERIFY(lines[block * 15].startsWith(QLatin1String("== ")));
        QVERIFY(lines[block * 15 + 1].startsWith(QLatin1String("register ")));
    }
    // The message names the port that had no module, devices[2], and what it was doing at the
    // time: the read of tx-channel.
    QVERIFY2(tables.err.contains(
                 QStringLiteral("%1: no-reply: no reply to the read of tx-channel").arg(devices[2]).toUtf8()),
             qPrintable(tables.describe()));
}

void CliProductionTest::interruptedApply_saysWhatWasWrittenAndClosesThePort_data()
{
    // Each row is a list of signals sent back to back, all expected to end the job with exit code
    // 130.
    QTest::addColumn<QList<int>>("signalsSent");
    // clang-format off
    QTest::newRow("SIGINT") << QList<int>{SIGINT};
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    // A second SIGINT stops waiting for the current transaction. That is the only row in which a
    // register may end up abandoned.
    QTest::newRow("SIGINT twice: the wait is abandoned") << QList<int>{SIGINT, SIGINT};
    // clang-format on
}

void CliProductionTest::interruptedApply_saysWhatWasWrittenAndClosesThePort()
{
    QFETCH(QList<int>, signalsSent);
    // With --verbose, the frames show up in diagnostics(), which the wait below relies on. The
    // test also needs the job to be still running when the signals arrive.
    const QString device = startSims({"--delay", "60", "--verbose"}).first();
    const QString profile = folder_.write("line.qcf", profileText());
    // A separate process, unlike runInProcess, so kill() can deliver real signals to it.
    CliProcess apply({"--json", "apply", profile, "-p", device});
    // The first write frame shows that the job is past its reads.
    QByteArray log;
    // diagnostics() is appended to the log, so each call adds what the emulator reported since the
    // last one. The test fails if the CLI exits before any write frame shows.
    while (!log.contains("rx FF 02 00 01")) {
        QVERIFY(apply.process().state() == QProcess::Running);
        QTest::qWait(5);
        log += sim_.diagnostics();
    }
    for (int signalNumber : signalsSent)
        ::kill(pid_t(apply.process().processId()), signalNumber);
    const CliResult result = apply.finish();

    QVERIFY2(result.exitCode == 130, qPrintable(result.describe()));
    const QJsonObject document = result.json();
    QCOMPARE(document["interrupted"].toBool(), true);
    QCOMPARE(document["exit_code"].toInt(), 130);
    const QJsonObject port = document["ports"][0].toObject();
    QCOMPARE(port["status"].toString(), "interrupted");
    const QStringList written = namesWhere(port, "written", true);
    // Interrupted after its reads, the job wrote fewer than all 13 registers, and at least one
    // register is reported as not reached.
    QVERIFY(written.size() < 13);
    QVERIFY(!namesWhere(port, "result", "not-reached").isEmpty());
    // Only a second signal cuts a transaction short.
    QVERIFY(!written.isEmpty() || !namesWhere(port, "result", "abandoned").isEmpty());
    if (signalsSent.size() == 1)
        QVERIFY(namesWhere(port, "result", "abandoned").isEmpty());

    // The module holds exactly what the report says was written, and the
    // port is free again.
    const CliResult after = runInProcess({"--json", "read", "-p", device});
    QVERIFY2(after.exitCode == 0, qPrintable(after.describe()));
    const QJsonArray reported = port["registers"].toArray();
    const QJsonArray held = after.json()["ports"][0]["registers"].toArray();
    // An abandoned write may or may not have landed, so either the old or the new value is
    // accepted. Otherwise a written register must hold "expected" and an unwritten one "before".
    for (int index = 0; index < 13; ++index) {
        const QJsonValue entry = reported[index];
        const int value = held[index]["value"].toInt();
        if (entry["result"] == "abandoned")
            QVERIFY(value == entry["before"].toInt() || value == entry["expected"].toInt());
        else
            QCOMPARE(value, entry[entry["written"].toBool() ? "expected" : "before"].toInt());
    }
}

void CliProductionTest::loop_appliesEachModuleAsItComesAndGoes()
{
    const QStringList devices = startSims({"--count", "2"});
    // Only the first port ever gets modules; the second port's fixture stays empty for the whole
    // test.
    sim_.control("out 2"); // the second fixture stays empty
    const QString profile = folder_.write("line.qcf", profileText());
    // With -v the loop says each waiting state on standard error; a second argument of true makes
    // waitForOutput look there rather than on standard output.
    CliProcess loop({"--json", "-v", "apply", profile, "--loop", "-p", devices[0], "-p", devices[1]});

    // Each pass waits for module N's JSON line, pulls the module and puts a new one in. After two
    // passes the third module is in place, and its line is awaited below.
    for (int module = 1; module <= 2; ++module) {
        QVERIFY(loop.waitForOutput(QStringLiteral("\"module\":%1").arg(module).toUtf8()));
        QVERIFY(loop.waitForOutput(
            QStringLiteral("%1: waiting for the module to be taken out").arg(devices[0]).toUtf8(), true));
        sim_.control("out 1");
        QVERIFY(
            loop.waitForOutput(QStringLiteral("%1: waiting for a module").arg(devices[0]).toUtf8(), true));
        // Because the module comes back with the factory's values, every module in turn gets all
        // 13 registers written.
        sim_.control("in 1"); // a fresh module with the factory's values
    }
    QVERIFY(loop.waitForOutput("\"module\":3"));
    ::kill(pid_t(loop.process().processId()), SIGINT);
    const CliResult result = loop.finish();

    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    // Four JSON lines in all: three module events, each on devices[0], and the closing summary.
    // The empty second port adds no module line.
    const QList<QJsonObject> lines = jsonLines(result.out);
    QCOMPARE(lines.size(), 4);
    for (int module = 0; module < 3; ++module) {
        const QJsonObject& line = lines[module];
        QCOMPARE(line["event"].toString(), "module");
        QCOMPARE(line["module"].toInt(), module + 1);
        QCOMPARE(line["device"].toString(), devices[0]);
        QCOMPARE(line["status"].toString(), "ok");
        QCOMPARE(namesWhere(line, "result", "written").size(), 13);
        QCOMPARE(line["profile"]["path"].toString(), profile);
    }
    const QJsonObject summary = lines.last();
    QCOMPARE(summary["event"].toString(), "summary");
    QCOMPARE(summary["exit_code"].toInt(), 0);
    QCOMPARE(summary["ports"][0]["modules"].toInt(), 3);
    QCOMPARE(summary["ports"][0]["passed"].toInt(), 3);
    QCOMPARE(summary["ports"][1]["modules"].toInt(), 0);
}

void CliProductionTest::loop_countsAFailedModule()
{
    // The emulator's --stuck option makes one register keep a value other than the one written.
    // The read-back check therefore fails, as the expected "differs" line shows.
    const QString device = startSims({"--stuck", "0x09"}).first();
    const QString profile = folder_.write("line.qcf", profileText());
    CliProcess loop({"apply", profile, "--loop", "-p", device});
    QVERIFY(loop.waitForOutput(" module 1: "));
    ::kill(pid_t(loop.process().processId()), SIGTERM);
    const CliResult result = loop.finish();
    QVERIFY2(result.exitCode == 1, qPrintable(result.describe()));
    const QString out = QString::fromUtf8(result.out);
    QVERIFY2(out.contains(QStringLiteral(
                              "%1 module 1: differs: mtu read back 64, not 48, now at 19200 baud, 13 written")
                              .arg(device)),
             qPrintable(out));
    // The closing table's row for the port shows one module, none passed and one failed.
    QVERIFY2(out.contains(
                 QRegularExpression(QStringLiteral("%1 +1 +0 +1\n").arg(QRegularExpression::escape(device)))),
             qPrintable(out));
}

void CliProductionTest::loop_pulledAdapterIsSaidOnceAndFoundAgainByItsName_data()
{
    QTest::addColumn<bool>("takenOutFirst");
    QTest::newRow("while the loop waits for the module to be taken out") << false;
    QTest::newRow("between two modules") << true;
}

void CliProductionTest::loop_pulledAdapterIsSaidOnceAndFoundAgainByItsName()
{
    QFETCH(bool, takenOutFirst);
    const QString device = startSims({"--verbose"}).first();
    // The link is named like a by-id serial name, and only the link is passed to -p. The CLI must
    // therefore find the adapter again through that name.
    const QString link = folder_.path("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");
    pointLink(link, device);
    const QString profile = folder_.write("line.qcf", profileText());
    CliProcess loop({"--records", "none", "apply", profile, "--loop", "-p", link});
    QVERIFY(loop.waitForOutput(" module 1: ok"));
    if (takenOutFirst) {
        // The profile moved the module to 19200 baud; the next one is looked for at 2400.
        sim_.diagnostics();
        sim_.control("out");
        QByteArray log;
        // Keeps waiting until the removal shows and a look at 2400 baud comes after it.
        // lastIndexOf returns -1 when no such line follows, which keeps the loop going.
        while (!log.contains("(module taken out)") ||
               log.lastIndexOf("line at 2400 baud") < log.indexOf("(module taken out)")) {
            QVERIFY(loop.process().state() == QProcess::Running);
            QTest::qWait(20);
            log += sim_.diagnostics();
        }
    }

    // Pulled: udev takes its link away, and the node's number is free for
    // any new pty on the machine.
    sim_.control("vanish");
    QVERIFY(QFile::remove(link));
    // A dozen polls without the adapter: no core spins, and the slot says so once.
    const qint64 pid = loop.process().processId();
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds(pid);
    QTest::qWait(3000);
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const double share = cpu / (double(wall.nsecsElapsed()) / 1e9);
    qInfo("CPU while the adapter is gone: %.0f %% of the wall time", share * 100);
    QVERIFY2(cpuBefore >= 0 && share < 0.2, qPrintable(QString::number(share)));
    const QByteArray gone =
        QStringLiteral("%1: %2").arg(link, "the adapter is gone; waiting for it to come back").toUtf8();
    // While the adapter is away, the loop reports that it is gone exactly once, no matter how many
    // times it polls.
    QVERIFY2(loop.errorsSoFar().count(gone) == 1, qPrintable(QString::fromUtf8(loop.errorsSoFar())));

    // Plugged back: a fresh module at a new node under the same name.
    const QString back = startEmulator(pluggedBack_, {}).first();
    pointLink(link, back);
    // The output names the port by its link, then the node it resolved to. Module numbering
    // carries on at 2 rather than starting again.
    const QByteArray second = QStringLiteral("%1 (%2) module 2: ok").arg(link, back).toUtf8();
    QTRY_VERIFY2_WITH_TIMEOUT(loop.outputSoFar().contains(second),
                              qPrintable(QString::fromUtf8(loop.outputSoFar() + loop.errorsSoFar())), 20000);

    ::kill(pid_t(pid), SIGINT);
    const CliResult result = loop.finish();
    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    // Still exactly once at the very end, so coming back did not repeat the message.
    QCOMPARE(result.err.count(gone), 1);
    // The link's row counts two modules, both passed, none failed.
    QVERIFY2(QString::fromUtf8(result.out)
                 .contains(QRegularExpression(
                     QStringLiteral("\n%1 +2 +2 +0\n").arg(QRegularExpression::escape(link)))),
             qPrintable(result.describe()));
}

void CliProductionTest::loop_saysEachSlotsStateOnce()
{
    const QStringList devices = startSims({"--count", "2"});
    sim_.control("out 2");
    // The holder program keeps devices[1] busy. The test waits for its first output before it
    // starts the loop.
    QProcess holder;
    holder.start(QStringLiteral(PORT_HOLDER_PROGRAM), {devices[1]});
    QVERIFY(holder.waitForReadyRead(10000));
    EmulatorProcess fast{QStringLiteral(ARDENZA_SIM_PROGRAM)};
    // This module answers only at 19200 baud, so the loop, at its default speed, finds nothing on
    // slot 3 except that hint.
    const QString atOtherSpeed = startEmulator(fast, {"--uart-speed", "19200"}).first();
    const QString profile = folder_.write("line.qcf", profileText());
    // With --scan the loop takes unit ids on standard input. /dev/ardenza-missing does not exist,
    // which gives slot 4 its own waiting state.
    CliProcess loop({"--records", "none", "apply", profile, "--loop", "--scan", "-p", devices[0], "-p",
                     devices[1], "-p", atOtherSpeed, "-p", "/dev/ardenza-missing"});
    // Only the message's start is fixed. What follows the holder's pid, about a lock file or the
    // device being open, varies, as noted below.
    const QByteArray busy = QStringLiteral("slot 2: in use by another program (port_holder (pid %1) ")
                                .arg(holder.processId())
                                .toUtf8();
    QVERIFY(loop.waitForEach({"slot 1: scan the unit id", busy,
                              "slot 3: a module answers at 19200 baud: use -b 19200 or -b auto",
                              "slot 4: no such device: waiting for it"},
                             true));
    // Closing its standard input ends the holder, as the wait for it to finish shows, and that
    // frees slot 2.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(loop.waitForOutput("slot 2: waiting for a module", true));
    // "slot:9" is refused because there are four ports. By the checks that follow, SN-B goes to
    // slot 2 and SN-A to slot 1.
    loop.process().write("slot:9\nslot:2\nSN-B\nSN-A\n");
    QVERIFY(loop.waitForOutput("slot:9 is refused: the fixture's slots are 1 to 4", true));
    QVERIFY(loop.waitForOutput(QStringLiteral("%1 module 1 (unit SN-A): ok").arg(devices[0]).toUtf8()));
    // Slot 2 gets its first module only now, so it is applied under the unit id SN-B.
    sim_.control("in 2");
    QVERIFY(loop.waitForOutput(QStringLiteral("%1 module 1 (unit SN-B): ok").arg(devices[1]).toUtf8()));
    sim_.control("out 1");
    QVERIFY(loop.waitForOutput("slot 1: module taken out", true));
    // Removing the 19200-baud module turns slot 3's message into a wait for a module.
    fast.control("out");
    QVERIFY(loop.waitForOutput("slot 3: waiting for a module", true));
    ::kill(pid_t(loop.process().processId()), SIGINT);
    const CliResult result = loop.finish();

    QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
    QStringList said;
    // Only the slot lines are kept, without the program-name prefix. They are sorted so that the
    // order in which the port threads spoke does not matter. Comparing against a list with no
    // repeats proves each state was said once.
    for (const QByteArray& line : result.err.split('\n'))
        if (line.startsWith("ardenza-cli: slot"))
            said.append(QString::fromUtf8(line.sliced(int(qstrlen("ardenza-cli: ")))));
    said.sort();
    // What the holder holds (its lock file, or the device open) is the holder's affair.
    QVERIFY(said.size() > 2 && said[2].startsWith(QString::fromUtf8(busy)) &&
            said[2].endsWith(": waiting for it"));
    said.removeAt(2);
    QCOMPARE(said, QStringList({"slot 1: module taken out", "slot 1: scan the unit id",
                                "slot 2: waiting for a module",
                                "slot 3: a module answers at 19200 baud: use -b 19200 or -b auto",
                                "slot 3: waiting for a module", "slot 4: no such device: waiting for it",
                                "slot:9 is refused: the fixture's slots are 1 to 4"}));
    // Slots are spoken of by number, so no line on standard error starts with devices[0]'s path.
    QVERIFY2(!result.err.contains(devices[0].toUtf8() + ": "), qPrintable(result.describe()));
    // Not a terminal: none of the live lines' escapes.
    QVERIFY(!result.err.contains('\033'));
    // The closing table's last row: every port's modules.
    QVERIFY2(result.out.endsWith(QStringLiteral("/dev/ardenza-missing  0        0       0\n"
                                                "total                 2        2       0\n")
                                     .toUtf8()),
             qPrintable(result.describe()));
}

void CliProductionTest::noReply_endsWithWhatDoctorWouldFind_data()
{
    QTest::addColumn<QString>("control"); // for the emulator after the set
    QTest::addColumn<QString>("hint");    // the message's end; @port: the port
    // With no control, the module stays at 19200 after the set. With "out", no module is left at
    // all. Each case gives its own hint.
    QTest::newRow("the module moved to 19200")
        << QString() << "; a module answers at 19200 baud: use -b 19200 or -b auto";
    QTest::newRow("no module") << "out"
                               << "; doctor -p @port looks for it";
}

void CliProductionTest::noReply_endsWithWhatDoctorWouldFind()
{
    QFETCH(QString, control);
    QFETCH(QString, hint);
    const QString device = startSims({}).first();
    // The set moves the module to 19200 baud, so the read that follows, at the default speed,
    // meets no reply.
    const CliResult set = runInProcess({"--records", "none", "set", "data-rate=19.200", "-p", device});
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    if (!control.isEmpty())
        sim_.control(control);

    const CliResult read = runInProcess({"--records", "none", "read", "-p", device});

    QVERIFY2(read.exitCode == 69, qPrintable(read.describe()));
    // The last line of standard error reports the failed read and its three attempts, then ends
    // with the row's hint, with @port replaced by the device path.
    QVERIFY2(
        read.err.endsWith(QStringLiteral("%1: no-reply: no reply to the read of tx-channel (3 attempts)%2\n")
                              .arg(device, QString(hint).replace("@port", device))
                              .toUtf8()),
        qPrintable(read.describe()));
}

void CliProductionTest::loop_onATerminal_showsALinePerSlot()
{
    const QStringList devices = startSims({"--count", "2"});
    sim_.control("out 2");
    // The CLI's standard error goes to the pty's slave side, so it sees a terminal there. The test
    // reads what was shown from the master side.
    ardenza::sim::PseudoTerminal terminal;
    QString error;
    QVERIFY2(terminal.open(&error), qPrintable(error));
    // A plain QProcess, because standard error has to be sent to the pty's slave path rather than
    // captured.
    QProcess loop;
    loop.setProcessEnvironment(cliEnvironment());
    loop.setStandardErrorFile(terminal.slavePath());
    loop.start(QStringLiteral(ARDENZA_CLI_PROGRAM),
               {"--records", "none", "apply", folder_.write("line.qcf", profileText()), "--loop", "--scan",
                "-p", devices[0], "-p", devices[1]});
    QVERIFY(loop.waitForStarted());
    QByteArray shown;
    // What the terminal has shown, once it shows the text; false when the program ends or a
    // minute goes by first.
    const auto waitToShow = [&](const QByteArray& text) {
        for (int polls = 0; !shown.contains(text); ++polls) {
            pollfd ready{.fd = terminal.masterFd(), .events = POLLIN, .revents = 0};
            if (loop.state() != QProcess::Running || polls == 600 || ::poll(&ready, 1, 100) < 0)
                return false;
            char bytes[4096];
            const ssize_t count = ::read(terminal.masterFd(), bytes, sizeof bytes);
            if (count > 0)
                shown.append(bytes, count);
        }
        return true;
    };
    // A live line per slot: "slot N", two spaces, the device, two spaces, then its state. Slot 2's
    // fixture is empty.
    QVERIFY2(waitToShow(QStringLiteral("slot 2  %1  waiting for a module\n").arg(devices[1]).toUtf8()),
             shown);
    QVERIFY2(waitToShow(QStringLiteral("slot 1  %1  scan the unit id\n").arg(devices[0]).toUtf8()), shown);
    // The unit id on standard input goes to slot 1, which is waiting for one, and its module is
    // then applied.
    loop.write("SN-7\n");
    QVERIFY(loop.waitForBytesWritten());
    QVERIFY2(
        waitToShow(
            QStringLiteral("slot 1  %1  passed  unit SN-7  1 passed, 0 failed\n").arg(devices[0]).toUtf8()),
        shown);
    // The two lines go before each new pair, and before each line said above them.
    QVERIFY2(shown.contains("\r\033[2A\033[Jardenza-cli: slot 1: scan the unit id\n"), shown);
    ::kill(pid_t(loop.processId()), SIGINT);
    QVERIFY(loop.waitForFinished(20000));
    QCOMPARE(loop.exitCode(), 0);
    // After exit, everything still unread on the master is gathered until read returns no more
    // bytes.
    char rest[4096];
    for (ssize_t count = 0; (count = ::read(terminal.masterFd(), rest, sizeof rest)) > 0;)
        shown.append(rest, count);
    // Taken away at the end, for the closing table.
    QVERIFY2(shown.endsWith("\r\033[2A\033[J"), shown);
    // The module's line and the closing table, as without a terminal.
    const QByteArray out = loop.readAllStandardOutput();
    // Standard output is not the terminal, so it starts with the plain module line and holds no
    // escape.
    QVERIFY2(out.startsWith(QStringLiteral("%1 module 1 (unit SN-7): ok, now at 19200 baud, 13 written")
                                .arg(devices[0])
                                .toUtf8()),
             out);
    QVERIFY2(!out.contains('\033'), out);
}

void CliProductionTest::apply_endsWithThePortsTotal_data()
{
    // @N stands for the emulator's Nth device, devices[N-1]. Any other entry is passed through as
    // a path.
    QTest::addColumn<QStringList>("ports"); // @1, @2: the emulator's modules
    QTest::addColumn<QString>("total");     // the last line; none for one port
    QTest::newRow("one port") << QStringList{"@1"} << QString();
    QTest::newRow("two") << QStringList{"@1", "@2"} << "total: 2 ports: 2 ok";
    // Neither path exists, so both ports count as not-present, and the total groups the ports by
    // their status.
    QTest::newRow("three, two failing") << QStringList{"/dev/ardenza-missing", "@1", "/dev/ardenza-gone"}
                                        << "total: 3 ports: 2 not-present, 1 ok";
}

void CliProductionTest::apply_endsWithThePortsTotal()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, total);
    // Two modules are started even for the one-port row, which uses only the first.
    const QStringList devices = startSims({"--count", "2"});
    QStringList arguments{"--records", "none", "apply", folder_.write("line.qcf", profileText())};
    for (const QString& port : ports)
        arguments << "-p" << (port.startsWith('@') ? devices[port.mid(1).toInt() - 1] : port);

    const CliResult result = runInProcess(arguments);

    const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), qPrintable(result.describe()));
    // A single port's run prints no total line at all.
    if (total.isEmpty())
        QVERIFY2(!result.out.contains("total"), qPrintable(result.describe()));
    else
        QCOMPARE(lines.last(), total);
}

// Builds main() with a QCoreApplication only, which is enough for the timers, processes and event
// loop these tests use.
QTEST_GUILESS_MAIN(CliProductionTest)
#include "test_cli_production.moc"
