/*
 * Runs a planned job on every port in one station run and returns the exit code the printer
 * settled on; SIGINT or SIGTERM interrupts the run after the progress line is cleared.
 */
#include "cli/JobCommand.h"

#include "cli/JobPrinter.h"
#include "cli/JobSetup.h"
#include "cli/SignalWatcher.h"
#include "station/StationRun.h"

#include <csignal>

namespace ardenza::cli {

ExitCode runJobs(const CommonOptions& common, const JobOutput& output, const station::PlannedJob& job,
                 const QList<station::PortReport>& ports, station::JobRecorder& recorder)
{
    TraceOutput trace;
    const Outcome<station::WorkerSettings> settings =
        workerSettings(common, false, job.plan, ports.size(), trace);
    // The failure has been reported already; no port is run.
    if (!settings)
        return settings.failure();
    recorder.traceTo([&trace](const QString& line) { trace.write({line}); });
    JobPrinter printer(output, job, int(ports.size()), trace, recorder);
    station::StationRun run(ports, *settings, recorder);
    // Declared after printer and run, so it is destroyed before them and its lambda's references
    // never outlive what they refer to.
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::caught, &signalWatcher, [&] {
        printer.clearProgress();
        interrupt(common.verbosity, run, QStringLiteral("the transactions in progress"));
    });
    run.run(printer);
    return printer.exitCode();
}

} // namespace ardenza::cli
