// ardenza-bench: the link's cost against the bare system and the line, all
// measured in one run and printed side by side.
//   ardenza-bench [--records N[,N...]] [--board-modules N] [--only link|records|board|station]
//                 [path of ardenza-sim [path of ardenza-cli]]
#include "AdapterBench.h"
#include "BareRoundTrip.h"
#include "BoardBench.h"
#include "Figures.h"
#include "LateReplyBench.h"
#include "RecordsBench.h"
#include "ScanBench.h"
#include "app/ArdenzaApp.h"
#include "link/ComPortNames.h"
#include "link/ModuleLink.h"
#include "link/RegisterFrames.h"
#include "profile/ProfileWriter.h"
#include "registers/LineDefaults.h"
#include "sim/EmulatorProcess.h"
#include "station/JobRunner.h"
#include "support/PostgresServer.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

using namespace ardenza;
using namespace ardenza::bench;
using ardenza::sim::EmulatorProcess;

namespace {

// Samples behind each median in roundTrips and lockFileCost; comNumberResolution takes a tenth of
// it, 30 samples of each kind.
constexpr int RoundTrips = 300;
// The CPU and wall time of the loop are both divided by this count, so the printed figures are per
// transaction.
constexpr int SilentTransactions = 10;
// Runs per speed in readAll; each run also takes one link-only and one bare sample, so a median
// comes from 3 samples at 2400 baud and from 15 at 115200.
constexpr int SlowReadAllRuns = 3;
constexpr int FastReadAllRuns = 15;
// At 13 registers this gives 13 × 7 = 91 bytes on the line for one Read All.
constexpr int BytesPerPanel = 4 + 3; // read frame and reply
// Pairs of applies per figure: few where the line takes a second, more where
// the machine's noise is as large as the line time.
constexpr int SlowApplyPairs = 3;
// Each pair is two runs of every job, one with each value set, so 115200 baud gives 30 samples per
// job and 2400 baud gives 6.
constexpr int FastApplyPairs = 15;
// The Many job applies on devices 0 to 7 at once, and the jobs with a module of their own take the
// devices from index 8 up.
constexpr int ManyModules = 8;

// Any box means the bench measured something other than it meant to.
class NoBoxes : public panels::UserDialogs {
public:
    // Prints the box's text and details and exits with status 1, so the call never returns and no
    // answer is built.
    panels::MessageAnswer showMessage(const panels::MessageRequest& request) override
    {
        std::fprintf(stderr, "ardenza-bench: unexpected box \"%s\" (%s)\n", qPrintable(request.text),
                     qPrintable(request.details));
        std::exit(1);
    }
    // Every file request is answered with no file.
    std::optional<QString> chooseFile(const panels::FileDialogRequest&) override { return std::nullopt; }
};

// Reads the process's CPU-time clock, which counts the time of all its threads, so work on the
// link's or the runner's threads is included.
double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds are joined into one double; for example tv_sec 2 and tv_nsec
    // 500000000 give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Modules that answer at whatever speed is set and keep it through a Data
// Rate write: the link's own figures, at the speed each one names.
void startEmulator(EmulatorProcess& emulator, const QStringList& arguments, int comNumber)
{
    QString error;
    // "--speed-fixed" always comes first, ahead of whatever the figure adds, such as a fault or a
    // wire speed.
    if (!emulator.start(QStringList{QStringLiteral("--speed-fixed")} + arguments, &error))
        fail(error);
    // The device path goes into the variable that comEnvironmentName names for comNumber; every
    // figure in this file passes 1.
    qputenv(qPrintable(registers::comEnvironmentName(comNumber)), emulator.devicePath().toLocal8Bit());
}

// Median time to take and drop a Qt lock file in the given folder.
double lockFileCost(const QString& folder)
{
    // Samples are in seconds; only tryLock and unlock fall inside the clock, since the QLockFile
    // is built before clock.start().
    QList<double> samples;
    QElapsedTimer clock;
    for (int i = 0; i < RoundTrips; ++i) {
        QLockFile lock(folder + QStringLiteral("/LCK..ardenza-bench"));
        clock.start();
        // A timeout of 0 means the lock is tried once with no waiting, so a lock already held by
        // anything else ends the bench instead of skewing the time.
        if (!lock.tryLock(0))
            fail(QStringLiteral("cannot lock in %1").arg(folder));
        lock.unlock();
        samples << double(clock.nsecsElapsed()) / 1e9;
    }
    return median(samples);
}

// The lock file QSerialPort takes for a device below /dev: LCK..pts_3 for /dev/pts/3.
QString serialPortLockPath(const QString& device)
{
    // The first five characters are cut by length, with no check that the path starts with
    // "/dev/".
    QString name = device.mid(qsizetype(std::strlen("/dev/")));
    // replace() changes name in place, turning every remaining slash into an underscore before the
    // prefix is added.
    return QStringLiteral("/var/lock/LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// 1. readRegister against a bare termios round trip on the same pty, with
// and without the lock file an opening takes, interleaved.
void roundTrips(const QString& simProgram)
{
    EmulatorProcess emulator(simProgram);
    // No fault and no wire speed are given, and the pty is exported as COM 1.
    startEmulator(emulator, {}, 1);
    link::ModuleLink link;
    const link::PortSettings port{emulator.devicePath(), 115200};
    QList<double> linked;
    QList<double> bare;
    QList<double> bareLocked;
    QElapsedTimer clock;
    // Each pass takes one sample of each of the three kinds in turn, so a moment of load on the
    // machine reaches all three lists alike.
    for (int i = 0; i < RoundTrips; ++i) {
        clock.start();
        // Each readRegister call goes through the link's own opening of the port; the emulator is
        // expected to give 64 for address 0x09, and anything else fails the bench.
        if (link.readRegister(port, 0x09).value != 64)
            fail(QStringLiteral("readRegister got no value"));
        linked << double(clock.nsecsElapsed()) / 1e9;
        clock.start();
        // The bare round trip reads the same address on the same pty, with the same reply time
        // limit, and must give the same 64.
        if (bench::bareReadRoundTrip(emulator.devicePath(), 0x09, registers::ReplyTimeLimitMs) != 64)
            fail(QStringLiteral("the bare round trip got no value"));
        bare << double(clock.nsecsElapsed()) / 1e9;
        clock.start();
        {
            // The lock lives in its own block, so its release at the end of the block falls inside
            // the sample, as a close would for QSerialPort.
            QLockFile lock(serialPortLockPath(emulator.devicePath()));
            // With ||, a lock that cannot be taken skips the round trip and fails at once.
            if (!lock.tryLock(0) ||
                bench::bareReadRoundTrip(emulator.devicePath(), 0x09, registers::ReplyTimeLimitMs) != 64)
                fail(QStringLiteral("the bare round trip with its lock file got no value"));
        }
        bareLocked << double(clock.nsecsElapsed()) / 1e9;
    }

    // QSerialPort takes a lock file at every opening and removes it at the
    // close; where /var/lock is on disk that is most of the difference.
    const double lockOnDisk = lockFileCost(QStringLiteral("/var/lock"));
    const double lockOnTmpfs = lockFileCost(QStringLiteral("/dev/shm"));
    // The ratio is taken between the two medians, not as a median of per-pass ratios.
    printRow("readRegister vs bare termios round trip", ms(median(linked)), ms(median(bare)),
             times(median(linked) / median(bare)), "target <= 1.3x (medians)");
    printRow("  QSerialPort's lock file in /var/lock", ms(lockOnDisk), "", "", "");
    // For example, a 2.0 ms linked median, a 0.6 ms lock and a 1.2 ms bare median give 1.4 ms and
    // about 1.17x.
    printRow("  readRegister less that lock file", ms(median(linked) - lockOnDisk), ms(median(bare)),
             times((median(linked) - lockOnDisk) / median(bare)), "");
    printRow("  the same lock file on tmpfs (/dev/shm)", ms(lockOnTmpfs), "", "", "");
    printRow("readRegister vs bare termios with the lock file", ms(median(linked)), ms(median(bareLocked)),
             times(median(linked) / median(bareLocked)), "target <= 1.3x (medians)");
}

// 2. CPU used while a transaction waits in vain for its reply.
void silentTransactions(const QString& simProgram)
{
    EmulatorProcess emulator(simProgram);
    // The "no-reply" fault makes the module stay silent, so each readRegister lasts until the link
    // gives up.
    startEmulator(emulator, {QStringLiteral("--fault"), QStringLiteral("no-reply")}, 1);
    link::ModuleLink link;
    const link::PortSettings port{emulator.devicePath(), 115200};
    QElapsedTimer wall;
    // The CPU reading is taken just before the wall clock starts, and both close right after the
    // loop, so the two spans cover the same work.
    const double cpuBefore = cpuSeconds();
    wall.start();
    for (int i = 0; i < SilentTransactions; ++i)
        if (link.readRegister(port, 0x09).value)
            fail(QStringLiteral("a silent module answered"));
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    // For example, 0.01 s of CPU against 2 s of wall time over 10 transactions prints 1 ms, 200 ms
    // and 0.50 %.
    printRow("CPU of a transaction without reply", ms(cpu / SilentTransactions),
             ms(wallSeconds / SilentTransactions),
             QStringLiteral("%1 %").arg(100 * cpu / wallSeconds, 0, 'f', 2), "target <= 2 % of wall time");
}

// The panels' 13 readRegister calls straight on the link, to tell the window's share.
double thirteenReads(link::ModuleLink& link, const link::PortSettings& port)
{
    // Returns the total for all 13 reads, not a per-read time; the link passed in is reused across
    // calls, so every run goes through the same object.
    QElapsedTimer clock;
    clock.start();
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (!link.readRegister(port, registers::registerEntry(panel).address).value)
            fail(QStringLiteral("register %1 was not read").arg(registers::registerEntry(panel).address));
    return double(clock.nsecsElapsed()) / 1e9;
}

// The same 13 reads on bare termios, each with its own opening and lock file:
// the floor of one opening per transaction.
double thirteenBareReads(const QString& device)
{
    QElapsedTimer clock;
    clock.start();
    // A fresh QLockFile is made and released on each pass, so each read pays for one lock of its
    // own, like an opening.
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        QLockFile lock(serialPortLockPath(device));
        // Only a negative result counts as a failure here; the value read is not compared.
        if (!lock.tryLock(0) || bench::bareReadRoundTrip(device, registers::registerEntry(panel).address,
                                                         registers::ReplyTimeLimitMs) < 0)
            fail(QStringLiteral("register %1 was not read on bare termios")
                     .arg(registers::registerEntry(panel).address));
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// 3. Read All through the window against the line time of its 13 frames and replies.
void readAll(const QString& simProgram, NoBoxes& dialogs)
{
    // baudPosition is the index chosen in the CMB_BAUD list, runs is the sample count, and
    // windowTarget belongs to the window-versus-link row only.
    struct Speed {
        qint32 baud;
        int baudPosition;
        int runs;
        const char* figure;
        const char* target;
        const char* windowTarget;
    };
    // Baud list positions 0 and 5 are paired with 2400 and 115200 baud; at 2400 baud the
    // window-versus-link row has no target.
    const QList<Speed> speeds{
        {2400, 0, SlowReadAllRuns, "Read All at 2400 baud vs its line time", "target <= 1.05x", ""},
        {115200, 5, FastReadAllRuns, "Read All at 115200 baud vs its line time", "(no target)",
         "target <= 1.25x"}};
    // The window is made once and shared by both speeds, while each speed gets an emulator of its
    // own.
    app::ArdenzaApp app(dialogs);
    app::MainWindow& window = app.window();
    window.show();
    // The widgets are looked up by object name, so Read All is driven through the same combo boxes
    // and button a user would touch.
    auto* comList = window.findChild<QComboBox*>(QStringLiteral("CMB_COM"));
    auto* baudList = window.findChild<QComboBox*>(QStringLiteral("CMB_BAUD"));
    auto* readAllButton = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    for (const Speed& speed : speeds) {
        EmulatorProcess emulator(simProgram);
        // "--wire-speed" makes the emulator answer at the speed's own rate, so the line time can
        // be set against the measured one.
        startEmulator(emulator, {QStringLiteral("--wire-speed"), QString::number(speed.baud)}, 1);
        // The selections are made before the runs, after the emulator for this speed has been
        // exported as COM 1.
        comList->setCurrentIndex(0);
        baudList->setCurrentIndex(speed.baudPosition);
        // A separate link, apart from the window's, gives the link-only figure on the same pty.
        link::ModuleLink link;
        QList<double> runs;
        QList<double> linkRuns;
        QList<double> bareRuns;
        // Interleaved, so that a busy moment of the machine falls on both alike.
        for (int run = 0; run < speed.runs; ++run) {
            // Every read-back is set to "Unknown" first, so a panel that Read All skips still
            // shows it afterwards and is caught below.
            for (int panel = 0; panel < registers::RegisterCount; ++panel)
                window.setReadBackText(panel, QStringLiteral("Unknown"));
            // The bench's own change is painted before the clock starts.
            QApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            // The clock stops when click() returns, so only the work done inside the button's
            // handlers is counted.
            readAllButton->click();
            runs << double(clock.nsecsElapsed()) / 1e9;
            for (int panel = 0; panel < registers::RegisterCount; ++panel)
                if (window.readBackText(panel) == QLatin1String("Unknown"))
                    fail(QStringLiteral("panel %1 was not read").arg(panel));
            // The link-only and bare samples follow each window run against the same emulator, at
            // the same baud.
            linkRuns << thirteenReads(link, {emulator.devicePath(), speed.baud});
            bareRuns << thirteenBareReads(emulator.devicePath());
        }
        // For example, at 2400 baud this is 91 bytes times BitsPerByte bits, divided by 2400.
        const double lineSeconds =
            double(registers::RegisterCount * BytesPerPanel * registers::BitsPerByte) / speed.baud;
        printRow(speed.figure, ms(median(runs)), ms(lineSeconds), times(median(runs) / lineSeconds),
                 speed.target);
        const double linkOnly = median(linkRuns);
        printRow("  the same 13 reads without the window", ms(linkOnly), ms(lineSeconds),
                 times(linkOnly / lineSeconds), "");
        printRow("  the window vs the same 13 reads", ms(median(runs)), ms(linkOnly),
                 times(median(runs) / linkOnly), speed.windowTarget);
        printRow("  the same 13 on bare termios with lock files", ms(median(bareRuns)), ms(lineSeconds),
                 times(median(bareRuns) / lineSeconds), "");
    }
}

// 4. What finding COM n among the ports present costs at each opening,
// against a survey of QSerialPortInfo every time.
void comNumberResolution()
{
    // The highest COM number is used, and its variable is cleared, so comDevicePath has no
    // exported path for it to take.
    constexpr int portNumber = registers::ComPortCount;
    qunsetenv(qPrintable(registers::comEnvironmentName(portNumber)));
    QList<double> resolved;
    QList<double> surveyed;
    QElapsedTimer clock;
    // RoundTrips / 10 gives 30 samples of each kind.
    for (int i = 0; i < RoundTrips / 10; ++i) {
        clock.start();
        // The resolved path is dropped; only the time taken counts.
        link::comDevicePath(portNumber);
        resolved << double(clock.nsecsElapsed()) / 1e9;
        clock.start();
        // The list of ports is dropped too; this is the reference cost of surveying every port at
        // each opening.
        QSerialPortInfo::availablePorts();
        surveyed << double(clock.nsecsElapsed()) / 1e9;
    }
    printRow("COM number from the ports present vs a survey", ms(median(resolved)), ms(median(surveyed)),
             times(median(resolved) / median(surveyed)), "(no target; medians)");
}

// Two sets of register values, by panel, that differ in every register, so
// that every apply of one after the other writes all thirteen.
const std::array<std::array<quint8, registers::RegisterCount>, 2> everyRegisterDiffers{{
    {1, 2, 30, 48, 4, 1, 0, 0, 0, 0, 5, 0, 2},
    {0, 0, 16, 64, 0, 0, 1, 1, 1, 1, 3, 128, 0},
}};

station::JobPlan applyPlan(const std::array<quint8, registers::RegisterCount>& values)
{
    // The plan lists every register in panel order, and expected holds, for each panel, the value
    // the apply must leave.
    station::JobPlan plan{.kind = station::JobKind::Apply};
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        plan.registers.append(panel);
        plan.expected.at(std::size_t(panel)) = values.at(std::size_t(panel));
    }
    return plan;
}

// The line time of an apply that writes every register: each register's
// read, write and read-back, frames and replies.
double applyLineSeconds(const std::array<quint8, registers::RegisterCount>& values, qint32 baud)
{
    // For each register: 2 × 7 bytes for the read and the read-back, plus the write frame's
    // encoded size and the write reply's length.
    qsizetype bytes = 0;
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        bytes +=
            2 * BytesPerPanel +
            link::encodeWriteFrame(registers::registerEntry(panel).address, values.at(std::size_t(panel)))
                .size() +
            link::WriteReplyLength;
    // The byte total is turned into bits and divided by the baud; a larger baud gives a
    // proportionally shorter line time.
    return double(bytes) * registers::BitsPerByte / baud;
}

// One apply on every device at once, as ardenza-cli runs it: a thread and
// a session per port. Its wall time.
double applyOnSessions(const QStringList& devices, qint32 baud,
                       const std::array<quint8, registers::RegisterCount>& values)
{
    QList<station::PortReport> ports;
    // Each device serves as both the port name and the device path of its report.
    for (const QString& device : devices)
        ports.append({.port = device, .device = device, .lineSpeed = baud});
    // One runner covers all the devices; the plan and the line speed are the same for every port.
    station::JobRunner runner(ports, {.plan = applyPlan(values), .lineSpeed = baud});
    QElapsedTimer clock;
    clock.start();
    // The wall time covers the whole run, so with several devices it is the time of the slowest
    // session.
    const QList<station::PortReport> reports = runner.run();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Each report must have status Ok and exactly RegisterCount records marked Written; one short
    // report fails the bench.
    for (const station::PortReport& report : reports)
        if (report.status != station::PortStatus::Ok ||
            std::count_if(report.registers.begin(), report.registers.end(),
                          [](const station::RegisterRecord& r) {
                              return r.result == station::RegisterResult::Written;
                          }) != registers::RegisterCount)
            fail(QStringLiteral("the apply on %1 did not write every register: %2")
                     .arg(report.device, report.message));
    return seconds;
}

// The same 39 transactions the window's way: an opening for each.
double applyPerTransaction(const QString& device, qint32 baud,
                           const std::array<quint8, registers::RegisterCount>& values)
{
    // One link serves all 39 transactions: 13 reads, then 13 writes, then 13 read-backs.
    link::ModuleLink link;
    const link::PortSettings port{device, baud};
    QElapsedTimer clock;
    clock.start();
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (!link.readRegister(port, registers::registerEntry(panel).address).acknowledged())
            fail(QStringLiteral("a read went unanswered"));
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (!link.writeRegister(port, registers::registerEntry(panel).address, values.at(std::size_t(panel)))
                 .acknowledged())
            fail(QStringLiteral("a write went unanswered"));
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (link.readRegister(port, registers::registerEntry(panel).address).value !=
            values.at(std::size_t(panel)))
            fail(QStringLiteral("a read-back differs"));
    return double(clock.nsecsElapsed()) / 1e9;
}

// The same transactions on bare termios, one opening.
double applyBare(const QString& device, qint32 baud,
                 const std::array<quint8, registers::RegisterCount>& values)
{
    QList<QByteArray> frames;
    QList<int> replyLengths;
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        // The reply lengths are gathered in step with the frames, so index i of one list always
        // belongs to index i of the other.
        frames << link::encodeReadFrame(registers::registerEntry(panel).address);
        replyLengths << link::ReadReplyLength;
    }
    for (int panel = 0; panel < registers::RegisterCount; ++panel) {
        frames << link::encodeWriteFrame(registers::registerEntry(panel).address,
                                         values.at(std::size_t(panel)));
        replyLengths << link::WriteReplyLength;
    }
    // The first 13 frames, the reads, are added again as the read-backs, which makes 39 frames and
    // 39 reply lengths.
    frames += frames.mid(0, registers::RegisterCount);
    replyLengths += replyLengths.mid(0, registers::RegisterCount);
    const std::optional<double> seconds =
        bench::bareTransactions(device, baud, frames, replyLengths, registers::ReplyTimeLimitMs);
    // No value from bareTransactions means some frame went without its reply.
    if (!seconds)
        fail(QStringLiteral("a bare transaction went unanswered"));
    return *seconds;
}

// The whole ardenza-cli program, its start and end included.
double throughTheProgram(const QString& cliProgram, const QStringList& arguments)
{
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the process does, so loading the program and its exit are included.
    cli.start(cliProgram, arguments);
    // The bench waits up to 60 s; a time-out or any non-zero exit code fails the bench with the
    // program's standard error.
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        fail(QStringLiteral("ardenza-cli %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(cli.readAllStandardError())));
    return double(clock.nsecsElapsed()) / 1e9;
}

double applyThroughTheProgram(const QString& cliProgram, const QString& device, qint32 baud,
                              const QString& profile)
{
    // The arguments are passed in the order -q, -b <baud>, apply <profile>, -p <device>.
    return throughTheProgram(cliProgram, {QStringLiteral("-q"), QStringLiteral("-b"), QString::number(baud),
                                          QStringLiteral("apply"), profile, QStringLiteral("-p"), device});
}

// A profile of each set of values, in the folder.
QStringList writeProfiles(const QTemporaryDir& folder)
{
    QStringList profiles;
    // Profiles are written in the order of everyRegisterDiffers and named 0.qcf and 1.qcf by their
    // index, so profile i holds set i.
    for (const auto& values : everyRegisterDiffers) {
        QStringList problems;
        QFile file(folder.filePath(QStringLiteral("%1.qcf").arg(profiles.size())));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(*profile::ProfileWriter::bytesFor(values, &problems)) < 0)
            fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        profiles.append(file.fileName());
    }
    return profiles;
}

// 5. ardenza-cli's apply and verify against the line, on one and on many
// modules at once, and the same job with an opening per transaction.
void applyJobs(const QString& simProgram, const QString& cliProgram, const QStringList& profiles)
{
    // programTarget and getTarget only carry a target at 115200 baud.
    struct Speed {
        qint32 baud;
        int pairs;
        const char* figure;
        const char* target;
        const char* programTarget;
        const char* getTarget;
    };
    const QList<Speed> speeds{
        {2400, SlowApplyPairs, "apply+verify at 2400 baud vs its line time", "target <= 1.05x", "", ""},
        {115200, FastApplyPairs, "apply+verify at 115200 baud vs its line time", "target <= 1.5x",
         "target <= 2.0x", "target <= 1.5x"}};
    // The enumerators index both jobs and samples; JobCount, 7, is the size of both arrays.
    enum Job { One, Bare, Many, PerTransaction, Program, Get, Version, JobCount };
    for (const Speed& speed : speeds) {
        // Every job has modules of its own, so that each of its applies
        // writes all thirteen registers.
        EmulatorProcess emulator(simProgram);
        // Starts 8 + 7 - 1 = 14 modules; the jobs use devices 0 to 12, and Version uses none.
        startEmulator(emulator,
                      {QStringLiteral("--count"), QString::number(ManyModules + JobCount - 1),
                       QStringLiteral("--wire-speed"), QString::number(speed.baud)},
                      1);
        const QStringList devices = emulator.devicePaths();
        // The One job's device is index 8; Bare, PerTransaction, Program and Get take 9 to 12.
        const QString& own = devices[ManyModules];
        // Each job takes the value set to apply, 0 or 1; Get and Version ignore it.
        const std::array<std::function<double(std::size_t)>, JobCount> jobs{
            [&](std::size_t set) { return applyOnSessions({own}, speed.baud, everyRegisterDiffers[set]); },
            [&](std::size_t set) {
                return applyBare(devices[ManyModules + 1], speed.baud, everyRegisterDiffers[set]);
            },
            [&](std::size_t set) {
                return applyOnSessions(devices.mid(0, ManyModules), speed.baud, everyRegisterDiffers[set]);
            },
            [&](std::size_t set) {
                return applyPerTransaction(devices[ManyModules + 2], speed.baud, everyRegisterDiffers[set]);
            },
            [&](std::size_t set) {
                return applyThroughTheProgram(cliProgram, devices[ManyModules + 3], speed.baud,
                                              profiles.at(qsizetype(set)));
            },
            [&](std::size_t) {
                return throughTheProgram(cliProgram, {QStringLiteral("-q"), QStringLiteral("-b"),
                                                      QString::number(speed.baud), QStringLiteral("-p"),
                                                      devices[ManyModules + 4], QStringLiteral("get"),
                                                      QStringLiteral("power")});
            },
            [&](std::size_t) { return throughTheProgram(cliProgram, {QStringLiteral("--version")}); },
        };
        // Interleaved, so that a busy moment of the machine falls on all of them alike.
        std::array<QList<double>, JobCount> samples;
        // With run % 2 the sets go 0, 1, 0, 1, so each module always moves to the other set and
        // every apply writes all 13 registers.
        for (int run = 0; run < 2 * speed.pairs; ++run)
            for (std::size_t job = 0; job < jobs.size(); ++job)
                samples[job] << jobs[job](std::size_t(run % 2));
        // The line time is computed from set 0 alone and serves as the reference for runs with
        // both sets.
        const double line = applyLineSeconds(everyRegisterDiffers[0], speed.baud);
        const double one = median(samples[One]);
        // The ratio against the line shows what the sessions add on top of the bare bytes.
        printRow(speed.figure, ms(one), ms(line), times(one / line), speed.target);
        printRow("  the same transactions on bare termios", ms(median(samples[Bare])), ms(line),
                 times(median(samples[Bare]) / line), "");
        // This ratio is against the One job's median, not the line; it has a target only at 2400
        // baud.
        printRow("  eight modules at once vs one", ms(median(samples[Many])), ms(one),
                 times(median(samples[Many]) / one), speed.baud == 2400 ? "target <= 1.15x" : "");
        printRow("  one opening per transaction (the window's)", ms(median(samples[PerTransaction])), ms(one),
                 times(median(samples[PerTransaction]) / one), "");
        printRow("  the whole ardenza-cli program, start included", ms(median(samples[Program])), ms(line),
                 times(median(samples[Program]) / line), speed.programTarget);
        printRow("  ardenza-cli get of one register vs --version", ms(median(samples[Get])),
                 ms(median(samples[Version])), times(median(samples[Get]) / median(samples[Version])),
                 speed.getTarget);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Unless the caller chose a platform, the offscreen one is used, so the window can run with no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints every figure of the bench"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("ardenza-sim"), QStringLiteral("The emulator program"));
    parser.addPositionalArgument(QStringLiteral("ardenza-cli"), QStringLiteral("The command-line program"));
    // The default gives two sizes, 1000000 and 10000000.
    const QCommandLineOption recordCount(
        QStringLiteral("records"),
        QStringLiteral("How many records the query figures run over, in each store, one size or several "
                       "(default 1000000,10000000)"),
        QStringLiteral("N[,N...]"), QStringLiteral("1000000,10000000"));
    parser.addOption(recordCount);
    const QCommandLineOption boardModules(
        QStringLiteral("board-modules"),
        QStringLiteral("How many modules the board's memory figure runs over (default 1000)"),
        QStringLiteral("N"), QStringLiteral("1000"));
    parser.addOption(boardModules);
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Only this part: link, records, board or station (default: all)"),
        QStringLiteral("PART"));
    parser.addOption(only);
    const QCommandLineOption storeKinds(
        QStringLiteral("stores"),
        QStringLiteral("Which stores the query figures run over: sqlite, postgresql or both (default)"),
        QStringLiteral("KIND[,KIND]"), QStringLiteral("sqlite,postgresql"));
    parser.addOption(storeKinds);
    parser.process(application);
    const QStringList programs = parser.positionalArguments();
    // With no positional arguments, the programs fall back to the paths built in at compile time.
    const QString simProgram = programs.value(0, QStringLiteral(ARDENZA_SIM_PROGRAM));
    const QString cliProgram = programs.value(1, QStringLiteral(ARDENZA_CLI_PROGRAM));
    // One flag serves every number parsed below; each toInt call sets it again.
    bool counted = false;
    QList<int> records;
    // Each comma-separated piece must be a positive number; "5,,7" fails at its empty piece.
    for (const QString& size : parser.value(recordCount).split(QLatin1Char(','))) {
        records.append(size.toInt(&counted));
        if (!counted || records.last() < 1)
            fail(QStringLiteral("--records takes numbers of records, not %1").arg(parser.value(recordCount)));
    }
    const int modules = parser.value(boardModules).toInt(&counted);
    if (!counted || modules < 1)
        fail(QStringLiteral("--board-modules takes a number of modules, not %1")
                 .arg(parser.value(boardModules)));
    QSet<records::StoreKind> kinds;
    // Kinds go into a set, so "sqlite,sqlite" is the same as "sqlite".
    for (const QString& kind : parser.value(storeKinds).split(QLatin1Char(','))) {
        if (kind == QLatin1String("sqlite"))
            kinds.insert(records::StoreKind::Sqlite);
        else if (kind == QLatin1String("postgresql"))
            kinds.insert(records::StoreKind::Postgresql);
        else
            fail(QStringLiteral("--stores takes sqlite and postgresql, not %1").arg(kind));
    }
    const QString part = parser.value(only);
    if (!part.isEmpty() && part != QLatin1String("link") && part != QLatin1String("records") &&
        part != QLatin1String("board") && part != QLatin1String("station"))
        fail(QStringLiteral("--only takes link, records, board or station, not %1").arg(part));
    // An empty --only runs every part; otherwise only the named one runs.
    const auto wanted = [&part](const char* name) { return part.isEmpty() || part == QLatin1String(name); };

    // The programs' records go to folders of the bench's own, never to the user's home.
    const QTemporaryDir home;
    // Both XDG folders are placed inside the temporary folder, which is removed when main returns.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    // The variable is cleared so that none set by the caller reaches the programs.
    qunsetenv("ARDENZA_RECORDS");
    // The profiles are written once, before any figure, and shared by every part.
    const QStringList profiles = writeProfiles(home);

    NoBoxes dialogs;
    // The header's widths, 46, 14, 14 and 9, give the columns that the rows printed below line up
    // under.
    std::printf("%-46s %14s %14s %9s\n", "", "measured", "reference", "ratio");
    if (wanted("link")) {
        // The link figures run in the order they are numbered in their comments, followed by the
        // adapter and late-reply figures.
        roundTrips(simProgram);
        silentTransactions(simProgram);
        readAll(simProgram, dialogs);
        comNumberResolution();
        applyJobs(simProgram, cliProgram, profiles);
        realAdapters(simProgram, cliProgram, profiles);
        lateReplyGuard(simProgram);
    }
    if (wanted("station"))
        scanInTheLoop(profiles.first());
    if (wanted("records")) {
        testing::PostgresServer server;
        // Without a running server the records part cannot go on, so the bench fails with the
        // server's error.
        if (!server.start())
            fail(server.error());
        // While the records figures run, a failure first stops the server; the handler is cleared
        // after them.
        onFailure() = [&server] { server.stop(); };
        loopWithRecords(simProgram, cliProgram, profiles.first(), server);
        queriesOverManyRecords(cliProgram, server, records, kinds);
        onFailure() = nullptr;
    }
    if (wanted("board")) {
        // Only the first board figure takes the --board-modules count.
        loopWithBoard(simProgram, cliProgram, profiles.first(), modules);
        loopWithBoardUnderAbuse(simProgram, cliProgram, profiles.first());
        loopWithBoardExports(simProgram, cliProgram, profiles.first());
    }
    return 0;
}
