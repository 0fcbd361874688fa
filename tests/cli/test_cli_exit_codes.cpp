// Every exit code of ardenza-cli, one row per cause, against real ardenza-sim
// processes; in this process but where another user or no terminal needs a program.
#include "CliInProcess.h"
#include "records/store/RecordStore.h"
#include "sim/EmulatorProcess.h"
#include "support/SqliteConnection.h"

#include <QFile>

#include <unistd.h>

using namespace ardenza::testing;
using ardenza::sim::EmulatorProcess;

namespace {

// What else the row needs around the run.
// UnitIdNotUtf8: --unit with the byte 0xFF, which QProcess cannot pass (it
// writes arguments as UTF-8) and the shell can.
enum class Setup { None, PortHeldByAnother, AsNobody, UnitIdNotUtf8 };

// A records store with its tables and no record; its URL.
QString emptyStore(const QString& path)
{
    // Opening the store here makes the file exist before any CLI run. A failure ends the whole
    // test binary through qFatal, not just one row.
    ardenza::records::RecordStore store(sqliteAt(path));
    ardenza::records::StoreError error;
    if (!store.open(&error))
        qFatal("%s", qPrintable(error.message));
    // The URL takes the same "sqlite:" plus path form that exitCode builds for @store and @notdb.
    return QStringLiteral("sqlite:") + path;
}

} // namespace

// Setup is registered as a metatype so that QTest::addColumn<Setup> and QFETCH can carry it as a
// column value.
Q_DECLARE_METATYPE(Setup)

class CliExitCodesTest : public QObject {
    Q_OBJECT
private slots:
    void exitCode_data();
    void exitCode();
    void failedOpening_jobAndDoctorAgree_data();
    void failedOpening_jobAndDoctorAgree();
};

// Builds the table that exitCode runs. Each row gives the emulator's own arguments, a Setup, the
// CLI arguments, the exit code, a text that stderr must contain, and whether frames went out. The
// @ placeholders are swapped for real paths only when exitCode runs the row. The codes in use are
// 0, 1, 64, 65, 66, 69, 74, 75, 77 and 78, and each row names the cause it stands for.
void CliExitCodesTest::exitCode_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("arguments"); // @port, @profile, @bad, @nul, @escape, @folder, @missing,
                                                // @secret, @store, @notdb, @away
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message"); // on stderr
    // exitCode decides this column by whether the trace file holds "> FF". Rows that must be
    // rejected before the port is opened expect false.
    QTest::addColumn<bool>("framesSent"); // by this run, as its trace shows

    // Short names keep each row on one line.
    const QStringList none;
    const Setup plain = Setup::None;
    // clang-format off
    QTest::newRow("all well") << none << plain << QStringList{"read", "-p", "@port"} << 0 << ""
                              << true;
    // Exit 1 marks a run that did talk to the module but found a mismatch, so framesSent is true.
    // The second such row is a read-back that differs after a write.
    QTest::newRow("module differs from the profile")
        << none << plain << QStringList{"diff", "@profile", "-p", "@port"} << 1
        << "tx-channel holds 0, not 1" << true;
    // The row pairs the emulator option --stuck 0x09 with a write of 60 to mtu. It expects the
    // read-back of 64 to be reported.
    QTest::newRow("read-back after a write differs")
        << QStringList{"--stuck", "0x09"} << plain << QStringList{"set", "mtu=60", "-p", "@port"}
        << 1 << "mtu read back 64, not 60" << true;
    // Command-line mistakes give 64 with framesSent false, so nothing may reach the port before
    // they are found.
    QTest::newRow("unknown option") << none << plain << QStringList{"read", "--bogus", "-p", "@port"}
                                    << 64 << "--bogus" << false;
    QTest::newRow("no port") << none << plain << QStringList{"read"} << 64 << "read needs a port"
                             << false;
    QTest::newRow("unknown register") << none << plain << QStringList{"get", "nonsense", "-p", "@port"}
                                      << 64 << "no register is named nonsense" << false;
    // A value outside the listed choices gives 65, which keeps it apart from the 64 given for a
    // name that is not a register.
    QTest::newRow("bad value") << none << plain << QStringList{"set", "sleep-mode=3", "-p", "@port"}
                               << 65 << "sleep-mode takes Wake (0), Sleep (1), Standby (2), not \"3\""
                               << false;
    QTest::newRow("bad profile") << none << plain << QStringList{"apply", "@bad", "-p", "@port"}
                                 << 65 << "bad.qcf: [OPTIONS] para_0D = \"5\": names no option"
                                 << false;
    // The three profile-file failures (missing, a folder, unreadable) each give 66 with their own
    // wording. The unreadable one needs Setup::AsNobody, because secret.qcf keeps owner-only
    // permissions.
    QTest::newRow("profile missing") << none << plain << QStringList{"apply", "@missing", "-p", "@port"}
                                     << 66 << "missing.qcf: no such file" << false;
    QTest::newRow("profile is a folder") << none << plain << QStringList{"diff", "@folder", "-p", "@port"}
                                         << 66 << "not a regular file" << false;
    QTest::newRow("profile unreadable") << none << Setup::AsNobody << QStringList{"apply", "@secret", "-p", "@port"}
                                        << 66 << "secret.qcf: cannot be read" << false;
    // From here on, emulator arguments force a fault after frames have gone out. A missing reply
    // gives 69, while a NAK, a short reply or a vanished device gives 74.
    QTest::newRow("no reply") << QStringList{"--fault", "no-reply"} << plain << QStringList{"read", "-p", "@port"}
                              << 69 << "no reply to the read of tx-channel (3 attempts)" << true;
    // A missing device path and a COM name that names nothing both fail before any frame, with 69.
    QTest::newRow("port not present") << none << plain << QStringList{"read", "-p", "/dev/ardenza-missing"}
                                      << 69 << "no such device" << false;
    QTest::newRow("COM number naming nothing") << none << plain << QStringList{"read", "-p", "COM0"}
                                               << 69 << "COM0 names no device" << false;
    // Only a substring of stderr is compared, so the bytes shown here need only appear somewhere
    // in the message.
    QTest::newRow("NAK") << QStringList{"--fault", "nak"} << plain << QStringList{"read", "-p", "@port"}
                         << 74 << "was answered with 15 00 00 (3 attempts)" << true;
    // The read before the write is no attempt of the write.
    QTest::newRow("write refused") << QStringList{"--refuse", "0x09"} << plain << QStringList{"apply", "@profile", "-p", "@port"}
                                   << 74 << "the write of mtu was answered with 15 (3 attempts)" << true;
    QTest::newRow("short reply") << QStringList{"--fault", "short"} << plain << QStringList{"get", "mtu", "-p", "@port"}
                                 << 74 << "was answered with 06 09 (3 attempts)" << true;
    // 13 reads, then the third write finds the adapter gone.
    QTest::newRow("module vanishes mid-apply")
        << QStringList{"--vanish-at-frame", "16"} << plain << QStringList{"apply", "@profile", "-p", "@port"}
        << 74 << "the device failed during the write of tx-timeout" << true;
    // A one-shot read with the adapter pulled under its fifth read ends at once and says where.
    QTest::newRow("adapter pulled mid-read")
        << QStringList{"--vanish-at-frame", "5"} << plain << QStringList{"read", "-p", "@port"}
        << 74 << "the device failed during the read of group-id" << true;
    // The held-port row needs the helper process that exitCode starts, and it must fail with 75
    // before any frame.
    QTest::newRow("port busy") << none << Setup::PortHeldByAnother << QStringList{"read", "-p", "@port"}
                               << 75 << "in use by another program" << false;
    // This row is skipped without root, since it runs the tool as another user.
    QTest::newRow("permission denied") << none << Setup::AsNobody << QStringList{"read", "-p", "@port"}
                                       << 77 << "permission denied" << false;
    // The second port does not exist, yet the row expects 64 rather than 69. So the --unit check
    // must come before any port is opened.
    QTest::newRow("--unit on several ports") << none << plain << QStringList{"set", "mtu=50", "--unit", "SN-1", "-p", "@port", "-p", "/dev/ardenza-missing"}
                                             << 64 << "--unit names the module on one port, not on 2" << false;
    QTest::newRow("--scan without --loop") << none << plain << QStringList{"apply", "@profile", "--scan", "-p", "@port"}
                                           << 64 << "--scan requires --loop" << false;
    // Each text-check row on --unit or --station expects 64 and no frame. For invisible
    // characters, the message names the code point.
    QTest::newRow("unit id with a line end") << none << plain << QStringList{"set", "mtu=50", "--unit", "SN\n1", "-p", "@port"}
                                             << 64 << "may not hold control characters" << false;
    QTest::newRow("unit id with a right-to-left override") << none << plain << QStringList{"set", "mtu=50", "--unit", "SN-1\u202E2", "-p", "@port"}
                                                           << 64 << "may not hold U+202E, which alters how a text shows" << false;
    QTest::newRow("unit id with a line separator") << none << plain << QStringList{"set", "mtu=50", "--unit", "SN-1\u20282", "-p", "@port"}
                                                   << 64 << "may not hold U+2028" << false;
    // The arguments carry no --unit here; the sh wrapper in exitCode appends it with the raw byte.
    QTest::newRow("unit id that is no UTF-8") << none << Setup::UnitIdNotUtf8 << QStringList{"set", "mtu=50", "-p", "@port"}
                                              << 64 << "is not UTF-8 text" << false;
    QTest::newRow("station with a zero-width space") << none << plain << QStringList{"--station", "line\u200B1", "set", "mtu=50", "-p", "@port"}
                                                     << 64 << "may not hold U+200B" << false;
    // An empty -p value is quoted as "" in the message rather than left out.
    QTest::newRow("blank port") << none << plain << QStringList{"set", "mtu=50", "-p", ""}
                                << 64 << "port \"\" is blank" << false;
    QTest::newRow("COM without its number") << none << plain << QStringList{"read", "-p", "@port", "-p", "COM"}
                                            << 64 << "port \"COM\" lacks its number" << false;
    // The expected messages show the NUL as \x00 and the escape byte as \x1B. So the tool must
    // escape control bytes in what it prints.
    QTest::newRow("profile value with a NUL") << none << plain << QStringList{"apply", "@nul", "-p", "@port"}
                                              << 65 << "[VALUES] para_00 = \"1\\x00 2\": not a whole number 0..255" << false;
    QTest::newRow("profile value with an escape sequence") << none << plain << QStringList{"apply", "@escape", "-p", "@port"}
                                                           << 65 << "[VALUES] para_01 = \"\\x1B[2J\": not a whole number" << false;
    // A --since that is not a TIME is a usage error (64). No port or store content is involved.
    QTest::newRow("TIME that is none") << none << plain << QStringList{"--records", "@store", "records", "--since", "yesterday"}
                                       << 64 << "--since \"yesterday\" is no TIME" << false;
    // @empty is a store with tables but no record, made by emptyStore, so looking up any id gives
    // 66.
    QTest::newRow("no record has the id") << none << plain << QStringList{"--records", "@empty", "records", "show", "6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d"}
                                          << 66 << "has the id 6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d" << false;
    // @store points at a file never created. The message expects the tool to leave it uncreated.
    QTest::newRow("records store to read is not there") << none << plain << QStringList{"--records", "@store", "records"}
                                                        << 66 << "does not exist; nothing was made there" << false;
    // A records URL on port 1 of the loopback cannot be opened, and that gives 69.
    QTest::newRow("records store cannot be reached") << none << plain << QStringList{"--records", "@away", "records"}
                                                     << 69 << "cannot be opened" << false;
    // @notdb points the sqlite URL at bad.qcf, a text profile. Opening it as a database is refused
    // with 78 before any frame.
    QTest::newRow("records store refused") << none << plain << QStringList{"--records", "@notdb", "set", "mtu=50", "-p", "@port"}
                                           << 78 << "is not a SQLite database" << false;
    // clang-format on
}

// Runs one row in this order: start the emulator, write the profiles, swap the placeholders, put
// --trace first, hold the port or pick a wrapper, run, then check the exit code, stderr and trace.
void CliExitCodesTest::exitCode()
{
    QFETCH(QStringList, simArguments);
    QFETCH(Setup, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, expected);
    QFETCH(QString, message);
    QFETCH(bool, framesSent);
    // Rows that run the tool as another user are skipped rather than failed when the test is not
    // root.
    if (setup == Setup::AsNobody && ::geteuid() != 0)
        QSKIP("running the tool as another user needs root");

    EmulatorProcess sim(QStringLiteral(ARDENZA_SIM_PROGRAM));
    QString error;
    // The emulator must be running before the map below, because @port takes its devicePath().
    QVERIFY2(sim.start(simArguments, &error), qPrintable(error));

    const TestFolder folder;
    // Open to nobody too (for the trace), all but the secret profile.
    QFile::setPermissions(folder.path(QString()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    const QString secret = folder.write("secret.qcf", profileText());
    // The chmod comes after the write, so only this one file loses its read for others.
    QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
    // Every placeholder is built for each row, used or not. So emptyStore opens a store on every
    // run of exitCode.
    const QMap<QString, QString> places{
        {"@port", sim.devicePath()},
        {"@profile", folder.write("good.qcf", profileText())},
        {"@bad", folder.write("bad.qcf", profileText({{"para_0D", "5"}}))},
        {"@folder", folder.path(QString())},
        {"@missing", folder.path("missing.qcf")},
        {"@secret", secret},
        {"@store", "sqlite:" + folder.path("records.sqlite")},
        {"@nul",
         folder.write("nul.qcf", profileText().replace("para_00=1", QByteArray("para_00=1\0 2", 12)))},
        {"@escape", folder.write("escape.qcf", profileText({{"para_01", "\x1b[2J"}}))},
        {"@notdb", "sqlite:" + folder.path("bad.qcf")},
        {"@empty", emptyStore(folder.path("empty.sqlite"))},
        // Port 1 of the loopback: no server listens there.
        {"@away", "postgresql://nobody@127.0.0.1:1/records"}};
    // An argument is replaced only when it equals a key in full. Any other argument, such as
    // /dev/ardenza-missing, is kept as it stands.
    for (QString& argument : arguments)
        argument = places.value(argument, argument);
    const QString trace = folder.path("trace.txt");
    // --trace goes before the command so it stands as an option ahead of read, set or apply.
    arguments = QStringList{"--trace", trace} + arguments;

    QProcess holder;
    // The run waits up to 10 s for the helper to print "held", so the port is taken before the CLI
    // tries it.
    if (setup == Setup::PortHeldByAnother) {
        holder.start(QStringLiteral(PORT_HOLDER_PROGRAM), {sim.devicePath()});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    }
    // In the sh -c form, $0 is the tool and "$@" its arguments. printf appends the raw byte after
    // SN-, which the existing comment says QProcess cannot do.
    const QStringList wrapper =
        setup == Setup::AsNobody ? asNobody()
        : setup == Setup::UnitIdNotUtf8
            ? QStringList{"sh", "-c", "exec \"$0\" \"$@\" --unit \"$(printf 'SN-\\377')\""}
            : QStringList();
    const CliResult result = runHereUnlessWrapped(arguments, wrapper);
    // The helper is closed only after the run, so the port stays held throughout. A helper still
    // running after 10 s fails the row.
    if (setup == Setup::PortHeldByAnother) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }

    // describe() is printed on failure, so a wrong code shows the whole run.
    QVERIFY2(result.exitCode == expected, qPrintable(result.describe()));
    // An empty message, as in "all well", is contained in any stderr, so that row checks only the
    // code and the frames.
    QVERIFY2(QString::fromUtf8(result.err).contains(message), qPrintable(result.describe()));
    QFile traced(trace);
    // If the trace was never made, open fails and readAll returns nothing, which reads as no
    // frames sent.
    traced.open(QIODevice::ReadOnly);
    QCOMPARE(traced.readAll().contains("> FF"), framesSent);
}

// One row per reason an opening fails; the job and doctor must give the same code.
void CliExitCodesTest::failedOpening_jobAndDoctorAgree_data()
{
    // Rows may give a wrapper. For AsNobody, the test replaces it with asNobody().
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("device"); // @port: the emulator's, @folder: a folder
    QTest::addColumn<QStringList>("wrapper");
    QTest::addColumn<int>("expected");
    // clang-format off
    QTest::newRow("no such device") << Setup::None << "/dev/ardenza-missing" << QStringList() << 69;
    QTest::newRow("not a serial device") << Setup::None << "/dev/null" << QStringList() << 69;
    QTest::newRow("a folder") << Setup::None << "@folder" << QStringList() << 69;
    QTest::newRow("in use by another program") << Setup::PortHeldByAnother << "@port" << QStringList() << 75;
    QTest::newRow("permission denied") << Setup::AsNobody << "@port" << QStringList() << 77;
    // Without a controlling terminal /dev/tty fails with ENXIO, which has no plainer wording.
    QTest::newRow("another reason") << Setup::None << "/dev/tty" << QStringList{"setsid", "--wait"}
                                    << 74;
    // clang-format on
}

// Runs read and then doctor on the same device, with the same wrapper and while the same helper
// holds the port. Both must give the row's code, and doctor's stdout must mark a PROBLEM.
void CliExitCodesTest::failedOpening_jobAndDoctorAgree()
{
    QFETCH(Setup, setup);
    QFETCH(QString, device);
    QFETCH(QStringList, wrapper);
    QFETCH(int, expected);
    // For AsNobody, the wrapper from the row is replaced, not extended.
    if (setup == Setup::AsNobody) {
        if (::geteuid() != 0)
            QSKIP("running the tool as another user needs root");
        wrapper = asNobody();
    }

    EmulatorProcess sim(QStringLiteral(ARDENZA_SIM_PROGRAM));
    QString error;
    // The emulator starts on every row, even when the device is not @port, so @port always has a
    // path to map to.
    QVERIFY2(sim.start({}, &error), qPrintable(error));
    const TestFolder folder;
    // Only @port and @folder are mapped; every other device string is used as it stands.
    device = device == "@port" ? sim.devicePath() : device == "@folder" ? folder.path(QString()) : device;
    QProcess holder;
    if (setup == Setup::PortHeldByAnother) {
        holder.start(QStringLiteral(PORT_HOLDER_PROGRAM), {sim.devicePath()});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    }
    const CliResult job = runHereUnlessWrapped({"read", "-p", device}, wrapper);
    const CliResult doctor = runHereUnlessWrapped({"doctor", device}, wrapper);
    if (setup == Setup::PortHeldByAnother) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }

    QVERIFY2(job.exitCode == expected, qPrintable(job.describe()));
    QVERIFY2(doctor.exitCode == expected, qPrintable(doctor.describe()));
    // Doctor reports on stdout, so its failed check is looked for there rather than in stderr.
    QVERIFY2(doctor.out.contains("PROBLEM"), qPrintable(doctor.describe()));
}

QTEST_GUILESS_MAIN(CliExitCodesTest)
#include "test_cli_exit_codes.moc"
