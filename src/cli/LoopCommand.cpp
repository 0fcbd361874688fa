/*
 * Runs production mode. It builds the worker settings, routing trace lines through the main thread
 * and letting a pulled adapter be found again by its name. It then creates the station run, a
 * scanner reader when --scan is given and the board when --board is given, and hands the run a
 * LoopPrinter. Once run.run returns, the printer's exit code is the result. SIGINT and SIGTERM
 * lead to interrupt(): the first finishes the modules in progress and a later one abandons them.
 */
#include "cli/LoopCommand.h"

#include "cli/BoardCommand.h"
#include "cli/JobSetup.h"
#include "cli/LoopPrinter.h"
#include "cli/LoopTrace.h"
#include "cli/PortResolver.h"
#include "cli/RecordsSetup.h"
#include "cli/ScannerInput.h"
#include "cli/SignalWatcher.h"
#include "station/StationRun.h"

#include <csignal>

namespace ardenza::cli {
namespace {

// The board that --board asks for: the fixture with the run's station and
// profile, and the records view of its store. None without --board.
Outcome<std::unique_ptr<board::BoardThread>> loopBoard(const CommonOptions& common, const LoopOptions& loop,
                                                       const station::PlannedJob& job,
                                                       station::FixtureState& fixture)
{
    // Without --board an empty pointer is returned as success, so the caller's check passes.
    if (!loop.board)
        return std::unique_ptr<board::BoardThread>();
    fixture.setStation(stationOf(common));
    // The profile's digest is passed as hex text.
    fixture.setProfile(job.profile->path, QString::fromLatin1(job.profile->sha256.toHex()));
    const Outcome<records::StoreLocation> store = chosenStore(common);
    if (!store)
        return store.failure();
    // A store of kind None gives the board no records view.
    return serveBoard(
        common.verbosity,
        {.address = *loop.board,
         .fixture = &fixture,
         .records = store->kind == records::StoreKind::None ? std::nullopt : std::optional(*store)});
}

} // namespace

ExitCode runLoop(const CommonOptions& common, const JobOutput& output, const LoopOptions& loop,
                 const station::PlannedJob& job, const QList<station::PortReport>& ports,
                 station::JobRecorder& recorder)
{
    TraceOutput trace;
    // Because loop is true, a trace here is always live and never kept until the end.
    Outcome<station::WorkerSettings> settings = workerSettings(common, true, job.plan, ports.size(), trace);
    if (!settings)
        return settings.failure();
    LoopTrace loopTrace(trace);
    // The recorder's lines go through the same sink as the ports', so they too are written from
    // the main thread.
    recorder.traceTo(loopTrace.sink());
    // liveTrace is set only when --trace was given. It is replaced by the loop sink, so lines from
    // port threads are queued to this thread rather than written where they arise.
    if ((*settings).liveTrace)
        (*settings).liveTrace = loopTrace.sink();
    // A pulled adapter is looked for again by the name it was given, at whatever node it gets.
    (*settings).findDevice = [](const QString& port) { return PortResolver().resolve(port).device; };
    // With --scan the unit ids come from the scanner; otherwise they are the ones given on the
    // ports.
    station::StationRun run(ports, *settings, recorder,
                            loop.scan ? station::StationRun::UnitIds::Scanned
                                      : station::StationRun::UnitIds::Given);
    std::optional<ScannerInput> scanner;
    // The scanner feeds the run's scanned units while the run goes on.
    if (loop.scan)
        scanner.emplace(common.verbosity, run.scannedUnits());
    const Outcome<std::unique_ptr<board::BoardThread>> board = loopBoard(common, loop, job, run.fixture());
    if (!board)
        return board.failure();
    LoopPrinter printer(output, job, ports, run.fixture(), recorder);
    // The slot lines make way only when the trace shares the terminal's stderr; a trace file
    // cannot draw over them.
    if (trace.toStandardError())
        loopTrace.setFoot(printer.liveSlots());
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &signalWatcher,
                     [&] { interrupt(common.verbosity, run, QStringLiteral("the modules in progress")); });
    // Returns when the run ends; the printer has then seen runFinished and settled its exit code.
    run.run(printer);
    return printer.exitCode();
}

} // namespace ardenza::cli
