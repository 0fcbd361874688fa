#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "station/JobPlanner.h"

#include <QString>

// What read, get, set, apply and diff share: the job planned, the records
// store opened while the ports are looked up, then the job on every port, or
// apply --loop. Each of them declares its options into the request.
namespace ardenza::cli {

class ModuleCommand : public CommandUnit {
public:
    // PROFILE first when the command table says the command needs one.
    void declareOptions(CLI::App& command) final;
    ExitCode run(const CommonOptions& common) final;

protected:
    explicit ModuleCommand(Command command) { request_.command = command; }

    virtual void declareOwnOptions(CLI::App&) {}
    // What the options say together that CLI11 cannot check alone; empty: nothing.
    virtual QString usageProblem() const { return {}; }
    // The job the command asks of each module; the retries are the common option's.
    virtual station::JobOrder order() const = 0;
    // apply --dry-run: the plan shown, nothing opened.
    virtual bool dryRun() const { return false; }
    // JSON although --json was not given.
    virtual bool asksJson() const { return false; }
    // --unit with several ports; empty: none.
    QString unitOnOnePort() const;

    Request request_;
    QString profilePath_; // PROFILE

private:
    ExitCode runJob(const station::PlannedJob& job) const;
};

} // namespace ardenza::cli
