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
    station::JobKind jobKind() const override { return station::JobKind::Apply; }
};

} // namespace ardenza::cli
