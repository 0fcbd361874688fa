/*
 * Measures what scanning each unit's id costs apply --loop. runLoop drives eight emulated modules
 * through one JobRunner, taking each module out when it finishes and putting a fresh one in when
 * its port waits, with or without a ScannedUnits queue fed one id per module. The first eight
 * finished modules only warm up; the clock then covers the next 48. scanInTheLoop plans the apply
 * job once, runs both kinds alternately five times, and prints the medians of each kind side by
 * side.
 */
#include "ScanBench.h"

#include "Figures.h"
#include "sim/ModuleEmulator.h"
#include "station/JobPlanner.h"
#include "station/JobRunner.h"
#include "station/ScannedUnits.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

namespace ardenza::bench {
namespace {

constexpr int LoopPorts = 8;
// 6 rounds of the 8 ports, so 48 modules are timed after the warm-up round.
constexpr int TimedModules = 6 * LoopPorts; // after a first round of each port
constexpr int TimingRuns = 5;               // of each kind, interleaved
constexpr qint32 WireSpeed = 2400;
constexpr int RunTimeLimitMs = 10 * 60 * 1000;

struct ScanFigures {
    double jobMs = 0;    // the median module's own time
    double moduleMs = 0; // wall time per module on a port: its job, its taking out and the next's putting in
};

// Each module taken out once it finished, and a fresh one put in (its id
// scanned first, as an operator does) once the port waits for one.
ScanFigures runLoop(const station::JobPlan& plan, bool scanning)
{
    std::vector<std::unique_ptr<sim::ModuleEmulator>> modules;
    QList<station::PortReport> ports;
    for (int port = 0; port < LoopPorts; ++port) {
        auto& module = modules.emplace_back(
            std::make_unique<sim::ModuleEmulator>(sim::EmulatorOptions{.wireSpeed = WireSpeed}));
        QString error;
        if (!module->start(&error))
            fail(QStringLiteral("no emulator: %1").arg(error));
        ports.append({.port = module->devicePath(), .device = module->devicePath()});
    }
    station::ScannedUnits scanned(LoopPorts);
    int ids = 0;
    // Ids are numbered from 1 and zero-padded to six digits, so the first is SN-000001; each
    // module gets a new one.
    const auto scanNext = [&] { scanned.scan(QStringLiteral("SN-%1").arg(++ids, 6, 10, QLatin1Char('0'))); };
    // One id per port is queued before the runner starts, so each port's first module already has
    // a scanned id.
    if (scanning)
        for (int port = 0; port < LoopPorts; ++port)
            scanNext();
    station::JobRunner runner(
        ports,
        {.plan = plan, .lineSpeed = WireSpeed, .loop = true, .scannedUnits = scanning ? &scanned : nullptr});
    int finished = 0;
    QList<double> jobMs;
    QElapsedTimer clock;
    bool done = false;
    QObject::connect(&runner, &station::JobRunner::moduleFinished, &runner,
                     [&](int port, const station::PortReport& report) {
                         if (report.status != station::PortStatus::Ok)
                             fail(QStringLiteral("a module failed: %1").arg(report.message));
                         // Taking the module out is what makes the runner emit moduleOut for this
                         // port, where the next module is put in.
                         modules[std::size_t(port)]->takeOut();
                         // The first round warms up.
                         if (++finished == LoopPorts)
                             clock.start();
                         else if (finished > LoopPorts)
                             jobMs.append(report.elapsedMs);
                         // After 8 warm-up and 48 timed modules the loop is stopped; done tells a
                         // normal stop from the time limit below.
                         if (finished == LoopPorts + TimedModules) {
                             done = true;
                             runner.interrupt();
                         }
                     });
    QObject::connect(&runner, &station::JobRunner::moduleOut, &runner, [&](int port) {
        if (scanning)
            scanNext();
        modules[std::size_t(port)]->putIn();
    });
    QTimer::singleShot(RunTimeLimitMs, &runner, [&runner] {
        runner.interrupt();
        runner.interrupt();
    });
    // Blocks until the runner stops, either from the handler above or from the ten-minute timer.
    runner.run();
    if (!done)
        fail(QStringLiteral("the loop ended after %1 modules").arg(finished));
    // The clock covers 48 modules spread over 8 ports, so the time per module on a port is elapsed
    // × 8 / 48: 60 s elapsed gives 10,000 ms.
    return {.jobMs = median(jobMs),
            .moduleMs = double(clock.nsecsElapsed()) / 1e6 * LoopPorts / TimedModules};
}

} // namespace

void scanInTheLoop(const QString& profile)
{
    station::Planned<station::PlannedJob> job =
        station::planJob({.kind = station::JobKind::Apply, .profilePath = profile});
    // planJob returns either a plan or a problem; a problem ends the bench with its messages
    // joined by "; ".
    if (const station::PlanProblem* problem = std::get_if<station::PlanProblem>(&job))
        fail(problem->messages.join(QLatin1String("; ")));
    const station::JobPlan& plan = std::get<station::PlannedJob>(job).plan;
    QList<double> jobWithout;
    QList<double> jobWith;
    QList<double> moduleWithout;
    QList<double> moduleWith;
    // Each run times one loop without scanning and one with it, so any drift of the machine over
    // the runs falls on both kinds alike.
    for (int run = 0; run < TimingRuns; ++run) {
        const ScanFigures without = runLoop(plan, false);
        const ScanFigures with = runLoop(plan, true);
        jobWithout << without.jobMs;
        jobWith << with.jobMs;
        moduleWithout << without.moduleMs;
        moduleWith << with.moduleMs;
    }
    printRow("apply --loop --scan, 8 ports, 2400 baud: module", ms(median(jobWith) / 1e3),
             ms(median(jobWithout) / 1e3), times(median(jobWith) / median(jobWithout)), "target <= 1.01x");
    printRow("  a module's whole turn, in and out, vs no --scan", ms(median(moduleWith) / 1e3),
             ms(median(moduleWithout) / 1e3), times(median(moduleWith) / median(moduleWithout)),
             "target <= 1.01x");
}

} // namespace ardenza::bench
