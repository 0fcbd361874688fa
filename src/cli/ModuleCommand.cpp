#include "cli/ModuleCommand.h"

#include "cli/CommandOptions.h"
#include "cli/CommandTable.h"
#include "cli/DryRun.h"
#include "cli/JobCommand.h"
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

ExitCode planExitCode(station::PlanFailure failure)
{
    using station::PlanFailure;
    switch (failure) {
    case PlanFailure::BadRequest:
        return ExitCode::Usage;
    case PlanFailure::BadValue:
        return ExitCode::BadData;
    case PlanFailure::ProfileUnreadable:
        return ExitCode::NoInput;
    }
    return ExitCode::Usage;
}

// The plan of the order; its problems on stderr.
Outcome<station::PlannedJob> plannedOrReported(const station::JobOrder& order)
{
    station::Planned<station::PlannedJob> planned = station::planJob(order);
    if (const auto* problem = std::get_if<station::PlanProblem>(&planned)) {
        for (const QString& message : problem->messages)
            printError(message);
        return planExitCode(problem->failure);
    }
    return std::get<station::PlannedJob>(std::move(planned));
}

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

void ModuleCommand::declareOptions(CLI::App& command)
{
    if (commandEntry(request_.command).needs.profile)
        command
            .add_option_function<std::string>(
                "PROFILE", [this](const std::string& path) { profilePath_ = qtText(path); },
                "A .qcf file as the window saves it")
            ->type_name("")
            ->required();
    declareOwnOptions(command);
}

ExitCode ModuleCommand::run(const CommonOptions& common)
{
    static_cast<CommonOptions&>(request_) = common;
    request_.json = common.json || asksJson();
    const bool needsPort = commandEntry(request_.command).needs.port && !dryRun();
    const QString problem =
        needsPort && request_.ports.isEmpty()
            ? QStringLiteral("%1 needs a port: -p PORT").arg(commandName(request_.command))
            : usageProblem();
    if (!problem.isEmpty()) {
        printError(problem);
        return ExitCode::Usage;
    }
    station::JobOrder ordered = order();
    ordered.retries = request_.retries;
    const Outcome<station::PlannedJob> job = plannedOrReported(ordered);
    if (!job)
        return job.failure();
    if (dryRun())
        return printDryRun(request_, profilePath_, *job);
    return runJob(*job);
}

QString ModuleCommand::unitOnOnePort() const
{
    if (request_.unitId && request_.ports.size() > 1)
        return QStringLiteral("--unit names the module on one port, not on %1").arg(request_.ports.size());
    return {};
}

ExitCode ModuleCommand::runJob(const station::PlannedJob& job) const
{
    const Request& request = request_;
    const Outcome<std::optional<records::StoreLocation>> store = recordsStore(request);
    if (!store)
        return store.failure();
    const std::unique_ptr<station::JobRecorder> recorder = station::JobRecorder::start(
        recordContext(request, job), *store, [&request](const QString& message) { say(request, message); });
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
    return request.loop ? runLoop(request, job, *ports, *recorder) : runJobs(request, job, *ports, *recorder);
}

} // namespace ardenza::cli
