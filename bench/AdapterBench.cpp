/*
 * Measures three costs of real serial adapters against the emulator, and prints each as a row of
 * figures. The first is an apply+verify through the command-line program behind a 16 ms versus a 1
 * ms adapter latency timer. The second is a one-register get with -b auto versus -b 115200 on a
 * module at 115200 baud. The third is the look at the adapter's timer and the line's speed that
 * each opening makes. realAdapters starts a fresh emulator process for each part and drives it
 * either by running the program as a timed child process or by calling the link functions
 * directly. Every figure is a median of repeated runs, and any failure stops the bench through
 * fail.
 */
#include "AdapterBench.h"

#include "ApplyTransactions.h"
#include "Figures.h"
#include "link/LateReplyGuard.h"
#include "link/LinkSession.h"
#include "link/ModuleLink.h"
#include "link/RegisterFrames.h"
#include "link/SerialPortSurvey.h"
#include "link/TerminalSpeed.h"
#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"
#include "sim/EmulatorProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>

#include <array>

namespace ardenza::bench {
namespace {

constexpr int ApplyRuns = 6;  // of each profile
constexpr int SearchRuns = 5; // -b auto, and -b 115200
constexpr int CheckRuns = 2000;
constexpr int WindowRuns = 10;
constexpr qint32 FastSpeed = 115200;

// Starts the emulator and returns it, so a call can stand where the started emulator is needed; a
// start that fails ends the bench with the emulator's own error text.
sim::EmulatorProcess& started(sim::EmulatorProcess& emulator, const QStringList& arguments)
{
    QString error;
    if (!emulator.start(arguments, &error))
        fail(error);
    return emulator;
}

// The whole program's wall time; it must succeed.
double programSeconds(const QString& cliProgram, const QStringList& arguments)
{
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(cliProgram, arguments);
    // Waits at most 60 s; a timeout, a crash or a non-zero exit code each fail the bench with the
    // program's standard error, so every sample is the wall time of a finished, successful run,
    // including the process's own start.
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        fail(QStringLiteral("ardenza-cli %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(cli.readAllStandardError())));
    return double(clock.nsecsElapsed()) / 1e9;
}

// apply+verify of the profiles in turn, through the program, at 115200 baud
// behind an adapter whose timer is latencyMs.
QList<double> appliesBehind(const QString& simProgram, const QString& cliProgram, const QStringList& profiles,
                            int latencyMs)
{
    sim::EmulatorProcess emulator(simProgram);
    // One emulator serves every apply of the call, with its speed fixed at 115200 on the wire and
    // the adapter timer set to latencyMs.
    started(emulator,
            {QStringLiteral("--speed-fixed"), QStringLiteral("--wire-speed"), QString::number(FastSpeed),
             QStringLiteral("--adapter-latency"), QString::number(latencyMs)});
    QList<double> samples;
    // run % 2 alternates the two profiles, so each apply changes every register from the values
    // the previous one left: 12 runs give six applies of each profile.
    for (int run = 0; run < 2 * ApplyRuns; ++run)
        samples << programSeconds(cliProgram,
                                  {QStringLiteral("-q"), QStringLiteral("--records"), QStringLiteral("none"),
                                   QStringLiteral("-b"), QString::number(FastSpeed), QStringLiteral("apply"),
                                   profiles.at(run % 2), QStringLiteral("-p"), emulator.devicePath()});
    return samples;
}

// What every opening adds: the adapter's timer and the line's speed looked up.
double openingChecksSeconds(const QString& device)
{
    QSerialPort port(device);
    port.setBaudRate(FastSpeed);
    if (!port.open(QIODevice::ReadWrite))
        fail(QStringLiteral("cannot open %1").arg(device));
    // The raw descriptor goes to the link functions, which query the adapter and the terminal
    // below QSerialPort.
    const int fd = int(port.handle());
    const QString tty = link::ttyFolderOf(device);
    QList<double> samples;
    for (int run = 0; run < CheckRuns; ++run) {
        QElapsedTimer clock;
        // Only the two lookups are timed, not the port's opening, which happens once before the
        // loop.
        clock.start();
        const link::LatencyLowering lowering = link::lowerAdapterLatency(fd, tty);
        const std::optional<qint32> speed = link::terminalSpeed(fd);
        samples << double(clock.nsecsElapsed()) / 1e9;
        // A pty has no latency timer to lower and must read back the speed set on the port;
        // anything else means the samples timed some other path.
        if (lowering.latencyTimerAfterMs || speed != FastSpeed)
            fail(QStringLiteral("a pty has no timer and keeps its speed"));
    }
    return median(samples);
}

// The window's 39 transactions of an apply+verify, an opening each.
double windowApplySeconds(const QString& device)
{
    link::ModuleLink link;
    const link::PortSettings port{device, FastSpeed};
    // Each transaction gets the port settings rather than an open port; realAdapters counts one
    // opening per transaction when it takes the checks away from this figure.
    return applyVerifySeconds(WindowRuns, [&](quint8 address, std::optional<quint8> value) {
        return value ? link.writeRegister(port, address, *value) : link.readRegister(port, address);
    });
}

} // namespace

void realAdapters(const QString& simProgram, const QString& cliProgram, const QStringList& profiles)
{
    // Interleaving would need two emulators per run; the runs alternate
    // profiles instead, and each figure is a median.
    const double slow = median(appliesBehind(simProgram, cliProgram, profiles, 16));
    const double fast = median(appliesBehind(simProgram, cliProgram, profiles, 1));
    printRow("apply+verify, 115200, FTDI timer 16 vs 1 ms", ms(slow), ms(fast), times(slow / fast),
             "(model: what low latency gives)");

    // A module whose UART runs at 115200, so -b auto has to search through the slower speeds
    // before it finds the module.
    sim::EmulatorProcess module(simProgram);
    started(module, {QStringLiteral("--uart-speed"), QString::number(FastSpeed),
                     QStringLiteral("--wire-speed"), QString::number(FastSpeed)});
    const QStringList get{QStringLiteral("-q"), QStringLiteral("-p"), module.devicePath(),
                          QStringLiteral("get"), QStringLiteral("power")};
    QList<double> searched;
    QList<double> known;
    for (int run = 0; run < SearchRuns; ++run) {
        searched << programSeconds(cliProgram,
                                   QStringList{QStringLiteral("-b"), QStringLiteral("auto")} + get);
        known << programSeconds(cliProgram,
                                QStringList{QStringLiteral("-b"), QString::number(FastSpeed)} + get);
    }
    // 2400, 9600, 19200, 38400 and 57600 come before it, each waiting a limit and a late reply's guard.
    double allowed = median(known);
    for (const qint32 speed : registers::speedSearchOrder) {
        // 115200's own wait is already inside the known-speed median, so the sum stops there.
        if (speed == FastSpeed)
            break;
        allowed += (registers::ReplyTimeLimitMs +
                    link::lateReplyGuardMs(registers::ReplyTimeLimitMs, speed, link::ReadReplyLength)) /
                   1e3;
    }
    printRow("get -b auto at 115200 vs -b 115200 + 5 waits", ms(median(searched)), ms(allowed),
             times(median(searched) / allowed), "target <= 1.01x");

    sim::EmulatorProcess fixed(simProgram);
    started(fixed,
            {QStringLiteral("--speed-fixed"), QStringLiteral("--wire-speed"), QString::number(FastSpeed)});
    const double checks = openingChecksSeconds(fixed.devicePath());
    const double window = windowApplySeconds(fixed.devicePath());
    // Three openings per register: one each for the read, the write and the read back that
    // applyVerifySeconds makes.
    const double openings = 3.0 * registers::RegisterCount;
    printRow("opening: adapter timer and line speed looked up", ms(checks), QString(), QString(), "");
    // The window less openings × checks estimates the apply without the lookups: with 39 openings,
    // a 50 µs check and a 400 ms window, the second column is 398.05 ms and the ratio about
    // 1.005x.
    printRow("  window's 39 openings vs the same less those", ms(window), ms(window - openings * checks),
             times(window / (window - openings * checks)), "target <= 1.02x");
}

} // namespace ardenza::bench
