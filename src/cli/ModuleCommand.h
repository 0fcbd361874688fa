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
    virtual station::JobKind jobKind() const = 0;
    // --unit with several ports; empty: none.
    QString unitOnOnePort() const;

    Request request_;

private:
    ExitCode runJob(const station::PlannedJob& job) const;
};

} // namespace ardenza::cli
