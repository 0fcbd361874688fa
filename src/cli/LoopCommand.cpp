#include "cli/LoopCommand.h"

#include "cli/JobRunner.h"
#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/ReportFormatter.h"
#include "cli/SignalWatcher.h"
#include "cli/UnitScan.h"

#include <csignal>

namespace ardenza::cli {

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
    ExitCode code = ExitCode::Success;
    JobRunner runner(ports, *settings);
    QObject::connect(&runner, &JobRunner::moduleFinished, &runner, [&](const PortReport& finished) {
        recorder.keep(finished, [&](const PortReport& report) {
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
    if (request.json) {
        QJsonObject summary = formatter.tallyJson(tallies, code);
        summary.insert(QStringLiteral("records"), recorder.storeJson());
        printOut(jsonLine(summary));
    } else if (request.verbosity != Verbosity::Quiet)
        printOut(formatter.tallyText(tallies).toUtf8());
    return code;
}

} // namespace ardenza::cli
