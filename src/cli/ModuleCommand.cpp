#include "cli/ModuleCommand.h"

#include "cli/JobCommand.h"
#include "cli/JobPlanner.h"
#include "cli/JobRecorder.h"
#include "cli/LoopCommand.h"
#include "cli/PortResolver.h"

namespace ardenza::cli {

ExitCode runModuleCommand(const Request& request)
{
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
