/*
 * The run path shared by the module commands. run() checks that a port was given where one is
 * needed and asks the command's own usage check, then plans the order. It then prints a dry run or
 * goes on to runJob. runJob starts the recorder before the ports are resolved, checks that the
 * store is ready, puts --unit on the first port, and then runs the loop or the one-shot jobs.
 * Subclasses supply the order and their options through the virtual hooks. common_ is set at the
 * start of run(), and the hooks read it from then on.
 */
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

// Each planning failure maps to its own exit code.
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
    // Reached only by a value outside the listed cases; it falls back to Usage.
    return ExitCode::Usage;
}

// The plan of the order; its problems on stderr.
Outcome<station::PlannedJob> plannedOrReported(const station::JobOrder& order)
{
    station::Planned<station::PlannedJob> planned = station::planJob(order);
    // Every message of the problem is printed before the exit code is returned.
    if (const auto* problem = std::get_if<station::PlanProblem>(&planned)) {
        for (const QString& message : problem->messages)
            printError(message);
        return planExitCode(problem->failure);
    }
    return std::get<station::PlannedJob>(std::move(planned));
}

// Where the run's records go: nothing for a command that writes no module.
Outcome<std::optional<records::StoreLocation>> recordsStore(Command command, const CommonOptions& common)
{
    // The command table decides whether a store is needed, so read-only commands never open one.
    if (!commandEntry(command).needs.store)
        return std::optional<records::StoreLocation>();
    const Outcome<records::StoreLocation> store = chosenStore(common);
    if (!store)
        return store.failure();
    return std::optional(*store);
}

station::RecordContext recordContext(const CommonOptions& common, const WriteOptions& writes,
                                     const station::PlannedJob& job)
{
    // Each run gets a fresh id. exitStatus lets the records store the same exit codes that the
    // command returns.
    return {.runId = QUuid::createUuid(),
            .station = stationOf(common),
            .operatorName = operatorOf(common),
            .ports = common.ports,
            .profile = job.profile,
            .overrides = writes.assignments,
            .trial = writes.trial,
            .exitStatus = [](station::PortStatus status) { return int(exitCodeOf(status)); }};
}

} // namespace

void ModuleCommand::declareOptions(CLI::App& command)
{
    // PROFILE is declared as a required positional only when the table says the command takes one,
    // and it comes before the command's own options.
    if (commandEntry(command_).needs.profile)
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
    common_ = common;
    // A dry run opens nothing, so it needs no port.
    const bool needsPort = commandEntry(command_).needs.port && !dryRun();
    // A missing port is reported ahead of the command's own usage problem; only one problem is
    // printed.
    const QString problem = needsPort && common_.ports.isEmpty()
                                ? QStringLiteral("%1 needs a port: -p PORT").arg(commandName(command_))
                                : usageProblem();
    if (!problem.isEmpty()) {
        printError(problem);
        return ExitCode::Usage;
    }
    // The retries always come from the common option, whatever the order held.
    station::JobOrder ordered = order();
    ordered.retries = common_.retries;
    const Outcome<station::PlannedJob> job = plannedOrReported(ordered);
    if (!job)
        return job.failure();
    if (dryRun())
        return printDryRun(output(), profilePath_, *job);
    return runJob(*job);
}

JobOutput ModuleCommand::output() const
{
    return {.command = commandName(command_),
            .json = common_.json,
            .verbosity = common_.verbosity,
            .autoSpeed = common_.autoSpeed};
}

QString ModuleCommand::unitOnOnePort() const
{
    // With three ports and --unit, this reads "not on 3". The text is returned for a subclass's
    // usage check to print.
    if (writes().unitId && common_.ports.size() > 1)
        return QStringLiteral("--unit names the module on one port, not on %1").arg(common_.ports.size());
    return {};
}

ExitCode ModuleCommand::runJob(const station::PlannedJob& job) const
{
    const CommonOptions& common = common_;
    const Outcome<std::optional<records::StoreLocation>> store = recordsStore(command_, common);
    if (!store)
        return store.failure();
    const WriteOptions written = writes();
    // The recorder's messages go out through say(), so quiet mode silences them.
    const std::unique_ptr<station::JobRecorder> recorder =
        station::JobRecorder::start(recordContext(common, written, job), *store,
                                    [&common](const QString& message) { say(common.verbosity, message); });
    // The store opens while the ports are looked up.
    Outcome<QList<station::PortReport>> ports = PortResolver().resolveAll(common.ports, common.lineSpeed);
    if (!ports)
        return ports.failure();
    // Store readiness is checked only after the ports resolved, so a bad port is reported before a
    // store refusal.
    if (const std::optional<records::StoreError> refusal = recorder->storeReady()) {
        printError(refusal->message);
        return storeExitCode(*refusal);
    }
    // The unit id goes on the first port only.
    if (written.unitId)
        (*ports).first().unitId = *written.unitId;
    // A loop option sends the run into production mode; without one every port runs the job once.
    if (const std::optional<LoopOptions> looped = loop())
        return runLoop(common, output(), *looped, job, *ports, *recorder);
    return runJobs(common, output(), job, *ports, *recorder);
}

} // namespace ardenza::cli
