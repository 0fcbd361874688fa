#include "cli/LoopCommand.h"

#include "cli/BoardCommand.h"
#include "cli/JobSetup.h"
#include "cli/LiveSlots.h"
#include "cli/Output.h"
#include "cli/PortExitCodes.h"
#include "cli/PortResolver.h"
#include "cli/RecordsSetup.h"
#include "cli/ReportFormatter.h"
#include "cli/SignalWatcher.h"
#include "cli/SlotStateLines.h"
#include "cli/UnitScanner.h"
#include "station/FixtureFeed.h"
#include "station/JobRunner.h"
#include "station/RecordContent.h"

#include "station/FixtureState.h"

#include <csignal>

namespace ardenza::cli {
namespace {

// A tile per port, named by its socket where it has one.
QStringList slotNames(const QList<station::PortReport>& ports)
{
    QStringList names;
    for (const station::PortReport& port : ports) {
        const QString byPath = port.device.isEmpty() ? QString() : station::byPathName(port.device);
        names.append(byPath.isEmpty() ? port.port : byPath);
    }
    return names;
}

// Each port's modules and passes, as the fixture counted them.
QList<LoopTally> talliesOf(const QList<station::PortReport>& ports, const station::FixtureSnapshot& fixture)
{
    QList<LoopTally> tallies;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const station::SlotState& slot = fixture.slotStates.at(i);
        tallies.append({ports[i].port, ports[i].device, slot.passed + slot.failed, slot.passed});
    }
    return tallies;
}

// The board that --board asks for: the fixture with the run's station and
// profile, and the records view of its store. None without --board.
Outcome<std::unique_ptr<board::BoardThread>> loopBoard(const Request& request, const station::PlannedJob& job,
                                                       station::FixtureState& fixture)
{
    if (!request.board)
        return std::unique_ptr<board::BoardThread>();
    fixture.setStation(stationOf(request));
    fixture.setProfile(job.profile->path, QString::fromLatin1(job.profile->sha256.toHex()));
    const Outcome<records::StoreLocation> store = chosenStore(request);
    if (!store)
        return store.failure();
    return serveBoard(
        request.verbosity,
        {.address = *request.board,
         .fixture = &fixture,
         .records = store->kind == records::StoreKind::None ? std::nullopt : std::optional(*store)});
}

} // namespace

ExitCode runLoop(const Request& request, const station::PlannedJob& job,
                 const QList<station::PortReport>& ports, station::JobRecorder& recorder)
{
    TraceOutput trace;
    Outcome<station::WorkerSettings> settings = workerSettings(request, job.plan, ports.size(), trace);
    if (!settings)
        return settings.failure();
    recorder.traceTo([&trace](const QString& line) { trace.write({line}); });
    // A pulled adapter is looked for again by the name it was given, at whatever node it gets.
    (*settings).findDevice = [](const QString& port) { return PortResolver().resolve(port).device; };
    station::ScannedUnits scannedUnits(int(ports.size()));
    std::optional<UnitScanner> scanner;
    if (request.scan) {
        scanner.emplace(request, scannedUnits);
        (*settings).scannedUnits = &scannedUnits;
    }
    const ReportFormatter formatter(commandName(request.command), job.plan.kind, job.profile);
    // The fixture counts every port's modules, for the tallies and the board.
    station::FixtureState fixture;
    fixture.setSlots(slotNames(ports));
    const Outcome<std::unique_ptr<board::BoardThread>> board = loopBoard(request, job, fixture);
    if (!board)
        return board.failure();
    std::optional<LiveSlots> liveSlots(std::in_place, fixture, request.verbosity != Verbosity::Quiet);
    ExitCode code = ExitCode::Success;
    station::JobRunner runner(ports, *settings);
    auto* feed = new station::FixtureFeed(runner, fixture);
    QObject::connect(&runner, &station::JobRunner::moduleFinished, &runner,
                     [&](int port, const station::PortReport& finished) {
                         recorder.keep(finished, [&, port](const station::PortReport& report) {
                             feed->moduleKept(port, report);
                             code = mostSevere(code, exitCodeOf(report.status));
                             if (request.json)
                                 printOut(jsonLine(formatter.moduleJson(report)));
                             else if (request.verbosity != Verbosity::Quiet ||
                                      report.status != station::PortStatus::Ok)
                                 printOut(formatter.moduleLine(report).toUtf8());
                         });
                     });
    SlotStateLines stateLines(request, ports);
    QObject::connect(
        &runner, &station::JobRunner::waiting, &runner,
        [&stateLines](int port, const station::SlotWait& wait) { stateLines.waiting(port, wait); });
    QObject::connect(&runner, &station::JobRunner::moduleOut, &runner,
                     [&stateLines](int port) { stateLines.moduleOut(port); });
    QObject::connect(&runner, &station::JobRunner::portFinished, &runner,
                     [](const station::PortReport& report) {
                         if (report.status != station::PortStatus::Ok)
                             printError(QStringLiteral("%1: %2").arg(report.port, report.message));
                     });
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &runner,
                     [&] { interrupt(request, runner, QStringLiteral("the modules in progress")); });
    // A port that never ran (it names nothing) counts like a failed module.
    code = mostSevere(code, mostSevereOf(runner.run()));
    recorder.finish();
    liveSlots.reset(); // the closing table takes its place
    if (recorder.storeRefused())
        code = mostSevere(code, ExitCode::StoreRefused);
    const QList<LoopTally> tallies = talliesOf(ports, fixture.snapshot());
    if (request.json) {
        QJsonObject summary = formatter.tallyJson(tallies, code);
        summary.insert(QStringLiteral("records"), storeJson(recorder));
        printOut(jsonLine(summary));
    } else if (request.verbosity != Verbosity::Quiet)
        printOut(formatter.tallyText(tallies).toUtf8());
    return code;
}

} // namespace ardenza::cli
