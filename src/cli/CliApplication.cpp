#include "cli/CliApplication.h"

#include "cli/BoardCommand.h"
#include "cli/DoctorCommand.h"
#include "cli/JobCommand.h"
#include "cli/JobPlanner.h"
#include "cli/LoopCommand.h"
#include "cli/Output.h"
#include "cli/PortResolver.h"
#include "cli/PortsCommand.h"
#include "cli/RecordsCommand.h"

namespace ardenza::cli {
namespace {

// What the options say together that CLI11 cannot check alone.
ExitCode checkUsage(const Request& request)
{
    const bool needsPorts = request.command != Command::Ports && request.command != Command::Doctor &&
                            request.command != Command::Records && request.command != Command::Board &&
                            !request.dryRun;
    QString problem;
    if (needsPorts && request.ports.isEmpty())
        problem = QStringLiteral("%1 needs a port: -p PORT").arg(commandName(request.command));
    else if (request.format == ReadFormat::Qcf && request.ports.size() != 1)
        problem = QStringLiteral("read --format qcf reads one port, not %1").arg(request.ports.size());
    else if (request.loop && request.noVerify)
        problem = QStringLiteral("--loop verifies every module; leave out --no-verify");
    else if (request.unitId && request.loop)
        problem = QStringLiteral("--unit names one module, and --loop works on one after another: scan "
                                 "each module's id with --scan");
    else if (request.unitId && request.ports.size() > 1)
        problem = QStringLiteral("--unit names the module on one port, not on %1").arg(request.ports.size());
    else if (request.scan && request.ports.size() > 1)
        problem = QStringLiteral("--scan reads unit ids for one port, not for %1").arg(request.ports.size());
    if (problem.isEmpty())
        return ExitCode::Success;
    printError(problem);
    return ExitCode::Usage;
}

} // namespace

ExitCode runCommand(const Request& request)
{
    if (const ExitCode usage = checkUsage(request); usage != ExitCode::Success)
        return usage;
    if (request.command == Command::Ports)
        return runPortsCommand(request);
    if (request.command == Command::Doctor)
        return runDoctorCommand(request);
    if (request.command == Command::Records)
        return runRecordsCommand(request);
    if (request.command == Command::Board)
        return runBoardCommand(request);

    const Outcome<PlannedJob> job = planJob(request);
    if (!job)
        return job.failure();
    if (request.dryRun)
        return printDryRun(request, *job);
    const Outcome<std::unique_ptr<JobRecorder>> recorder = JobRecorder::start(request, *job);
    if (!recorder)
        return recorder.failure();
    // The store opens while the ports are looked up.
    Outcome<QList<PortReport>> ports = PortResolver().resolveAll(request.ports, request.lineSpeed);
    if (!ports)
        return ports.failure();
    if (const ExitCode store = (*recorder)->storeReady(); store != ExitCode::Success)
        return store;
    if (request.unitId)
        (*ports).first().unitId = *request.unitId;
    return request.loop ? runLoop(request, *job, *ports, **recorder)
                        : runJobs(request, *job, *ports, **recorder);
}

} // namespace ardenza::cli
