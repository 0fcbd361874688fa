#include "cli/LoopCommand.h"

#include "cli/BoardCommand.h"
#include "cli/FixtureFeed.h"
#include "cli/JobRunner.h"
#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/RecordContent.h"
#include "cli/RecordsSetup.h"
#include "cli/ReportFormatter.h"
#include "cli/SignalWatcher.h"
#include "cli/UnitScan.h"

#include "board/FixtureState.h"

#include <csignal>

namespace ardenza::cli {
namespace {

// A tile per port, named by its socket where it has one.
QStringList slotNames(const QList<PortReport>& ports)
{
    QStringList names;
    for (const PortReport& port : ports) {
        const QString byPath = port.device.isEmpty() ? QString() : byPathName(port.device);
        names.append(byPath.isEmpty() ? port.port : byPath);
    }
    return names;
}

// The board that --board asks for: the fixture with the run's station,
// profile and ports, and the records view of its store. None without --board.
Outcome<std::unique_ptr<board::BoardThread>> loopBoard(const Request& request, const PlannedJob& job,
                                                       const QList<PortReport>& ports,
                                                       board::FixtureState& fixture)
{
    if (!request.board)
        return std::unique_ptr<board::BoardThread>();
    fixture.setStation(stationOf(request));
    fixture.setProfile(job.profile->path, QString::fromLatin1(job.profile->sha256.toHex()));
    fixture.setSlots(slotNames(ports));
    const Outcome<records::StoreLocation> store = chosenStore(request);
    if (!store)
        return store.failure();
    return serveBoard(
        request, {.fixture = &fixture,
                  .records = store->kind == records::StoreKind::None ? std::nullopt : std::optional(*store)});
}

} // namespace

ExitCode runLoop(const Request& request, const PlannedJob& job, const QList<PortReport>& ports,
                 JobRecorder& recorder)
{
    TraceOutput trace;
    Outcome<WorkerSettings> settings = workerSettings(request, job.plan, ports.size(), trace);
    if (!settings)
        return settings.failure();
    recorder.traceTo(trace);
    ScannedUnits scannedUnits;
    std::optional<UnitScanner> scanner;
    if (request.scan) {
        scanner.emplace(request, scannedUnits);
        (*settings).scannedUnits = &scannedUnits;
    }
    const ReportFormatter formatter(commandName(request.command), job.plan.kind, job.profile);
    QList<LoopTally> tallies;
    for (const PortReport& port : ports)
        tallies.append({port.port, port.device});
    board::FixtureState fixture;
    const Outcome<std::unique_ptr<board::BoardThread>> board = loopBoard(request, job, ports, fixture);
    if (!board)
        return board.failure();
    ExitCode code = ExitCode::Success;
    JobRunner runner(ports, *settings);
    FixtureFeed* feed = *board ? new FixtureFeed(runner, fixture) : nullptr;
    QObject::connect(&runner, &JobRunner::moduleFinished, &runner, [&](int port, const PortReport& finished) {
        recorder.keep(finished, [&, port](const PortReport& report) {
            if (feed)
                feed->moduleKept(port, report);
            const auto tally = std::find_if(tallies.begin(), tallies.end(),
                                            [&report](const LoopTally& t) { return t.port == report.port; });
            ++tally->modules;
            if (report.status == PortStatus::Ok)
                ++tally->passed;
            code = mostSevere(code, exitCodeOf(report.status));
            if (request.json)
                printOut(jsonLine(formatter.moduleJson(report)));
            else if (request.verbosity != Verbosity::Quiet || report.status != PortStatus::Ok)
                printOut(formatter.moduleLine(report).toUtf8());
        });
    });
    QObject::connect(&runner, &JobRunner::waiting, &runner,
                     [&request](const QString& port, const QString& what) {
                         if (request.verbosity == Verbosity::Verbose)
                             say(request, QStringLiteral("%1: %2").arg(port, what));
                     });
    QObject::connect(&runner, &JobRunner::portFinished, &runner, [](const PortReport& report) {
        if (report.status != PortStatus::Ok)
            printError(QStringLiteral("%1: %2").arg(report.port, report.message));
    });
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &runner,
                     [&] { interrupt(request, runner, QStringLiteral("the modules in progress")); });
    // A port that never ran (it names nothing) counts like a failed module.
    code = mostSevere(code, mostSevereOf(runner.run()));
    recorder.finish();
    if (recorder.storeRefused())
        code = mostSevere(code, ExitCode::StoreRefused);
    if (request.json) {
        QJsonObject summary = formatter.tallyJson(tallies, code);
        summary.insert(QStringLiteral("records"), recorder.storeJson());
        printOut(jsonLine(summary));
    } else if (request.verbosity != Verbosity::Quiet)
        printOut(formatter.tallyText(tallies).toUtf8());
    return code;
}

} // namespace ardenza::cli
