#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobOutput.h"
#include "cli/LoopCommand.h"
#include "station/JobPlanner.h"

#include <QString>
#include <QStringList>

#include <optional>

// What read, get, set, apply and diff share: the job planned, the records
// store opened while the ports are looked up, then the job on every port, or
// apply --loop. Each of them keeps its own options and gives what they say.
namespace ardenza::cli {

// What set and apply write besides the plan.
struct WriteOptions {
    QStringList assignments;       // "REG=VALUE", also the records' overrides
    std::optional<QString> unitId; // --unit: the module on the one port
    bool trial = false;            // --trial: the records are of a trial run
};

class ModuleCommand : public CommandUnit {
public:
    // PROFILE first when the command table says the command needs one.
    void declareOptions(CLI::App& command) final;
    ExitCode run(const CommonOptions& common) final;

protected:
    explicit ModuleCommand(Command command) : command_(command) {}

    virtual void declareOwnOptions(CLI::App&) {}
    // What the options say together that CLI11 cannot check alone; empty: nothing.
    virtual QString usageProblem() const { return {}; }
    // The job the command asks of each module; the retries are the common option's.
    virtual station::JobOrder order() const = 0;
    // apply --dry-run: the plan shown, nothing opened.
    virtual bool dryRun() const { return false; }
    // How the job is shown; the common options' unless the command says more.
    virtual JobOutput output() const;
    virtual WriteOptions writes() const { return {}; }
    // apply --loop; nothing: the job once on every port.
    virtual std::optional<LoopOptions> loop() const { return std::nullopt; }
    // --unit with several ports; empty: none.
    QString unitOnOnePort() const;

    CommonOptions common_;
    QString profilePath_; // PROFILE

private:
    ExitCode runJob(const station::PlannedJob& job) const;

    const Command command_;
};

} // namespace ardenza::cli
