#pragma once

#include "cli/ModuleCommand.h"

// apply PROFILE [--all] [--no-verify] [--dry-run] [--set REG=VALUE] [--loop
// [--scan] [--board [ADDRESS:]PORT]] [--unit ID]: a profile written.
namespace ardenza::cli {

class ApplyCommand : public ModuleCommand {
public:
    ApplyCommand() : ModuleCommand(Command::Apply) {}
    void declareOwnOptions(CLI::App& apply) override;

private:
    QString usageProblem() const override;
    station::JobOrder order() const override;
    bool dryRun() const override { return dryRun_; }
    WriteOptions writes() const override { return writes_; }
    std::optional<LoopOptions> loop() const override;

    WriteOptions writes_;
    bool loop_ = false;
    LoopOptions loopOptions_; // with --loop
    bool all_ = false;
    bool noVerify_ = false;
    bool dryRun_ = false;
};

} // namespace ardenza::cli
