#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobPlan.h"
#include "cli/PortReport.h"
#include "cli/PortWorker.h"
#include "cli/ReportFormatter.h"
#include "cli/TraceOutput.h"
#include "profile/ProfileReader.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One run of ardenza-cli: checks the request against the catalogue and the
// profile, runs the command on every port and prints what came of it.
namespace ardenza::cli {

class JobRunner;

class CliApplication {
public:
    explicit CliApplication(Request request);

    ExitCode run();

private:
    ExitCode failure(ExitCode code, const QString& message) const;
    ExitCode checkUsage() const;
    std::optional<JobPlan> plan(ExitCode* code);
    // The registers that REG=VALUE assignments name, their values put into the plan.
    std::optional<QList<int>> takeAssignments(JobPlan& plan, ExitCode* code) const;
    ExitCode dryRun(const JobPlan& plan);
    std::optional<QList<PortReport>> resolvePorts(ExitCode* code) const;
    // Opens the trace; nothing when it cannot be written.
    std::optional<WorkerSettings> workerSettings(const JobPlan& plan, qsizetype ports);
    ExitCode runJobs(const WorkerSettings& settings, const QList<PortReport>& ports);
    ExitCode runLoop(const WorkerSettings& settings, const QList<PortReport>& ports);
    void interrupt(JobRunner& runner, const QString& inProgress) const;
    ExitCode finishRead(const PortReport& report);
    bool writeOutput(const QByteArray& bytes) const;
    void say(const QString& message) const; // to stderr unless quiet

    Request request_;
    std::optional<Profile> profile_;
    std::optional<ReportFormatter> formatter_;
    TraceOutput trace_;
};

} // namespace ardenza::cli
