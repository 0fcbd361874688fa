#include "cli/ModuleCommand.h"

#include "cli/CommandTable.h"
#include "cli/JobCommand.h"
#include "cli/JobPlanning.h"
#include "cli/JobSetup.h"
#include "cli/LoopCommand.h"
#include "cli/Output.h"
#include "cli/PortExitCodes.h"
#include "cli/PortResolver.h"
#include "cli/RecordsSetup.h"
#include "station/JobRecorder.h"

#include <QUuid>

namespace ardenza::cli {
namespace {

// Where the run's records go: nothing for a command that writes no module.
Outcome<std::optional<records::StoreLocation>> recordsStore(const Request& request)
{
    if (!commandEntry(request.command).needs.store)
        return std::optional<records::StoreLocation>();
    const Outcome<records::StoreLocation> store = chosenStore(request);
    if (!store)
        return store.failure();
    return std::optional(*store);
}

station::RecordContext recordContext(const Request& request, const station::PlannedJob& job)
{
    return {.runId = QUuid::createUuid(),
            .station = stationOf(request),
            .operatorName = operatorOf(request),
            .ports = request.ports,
            .profile = job.profile,
            .overrides = request.assignments,
            .trial = request.trial,
            .exitStatus = [](station::PortStatus status) { return int(exitCodeOf(status)); }};
}

} // namespace

ExitCode runModuleCommand(const Request& request)
{
    const Outcome<station::PlannedJob> job = planJob(request);
    if (!job)
        return job.failure();
    if (request.dryRun)
        return printDryRun(request, *job);
    const Outcome<std::optional<records::StoreLocation>> store = recordsStore(request);
    if (!store)
        return store.failure();
    const std::unique_ptr<station::JobRecorder> recorder = station::JobRecorder::start(
        recordContext(request, *job), *store, [&request](const QString& message) { say(request, message); });
    // The store opens while the ports are looked up.
    Outcome<QList<station::PortReport>> ports = PortResolver().resolveAll(request.ports, request.lineSpeed);
    if (!ports)
        return ports.failure();
    if (const std::optional<records::StoreError> refusal = recorder->storeReady()) {
        printError(refusal->message);
        return storeExitCode(*refusal);
    }
    if (request.unitId)
        (*ports).first().unitId = *request.unitId;
    return request.loop ? runLoop(request, *job, *ports, *recorder)
                        : runJobs(request, *job, *ports, *recorder);
}

} // namespace ardenza::cli
