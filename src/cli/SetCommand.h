#pragma once

#include "cli/ModuleCommand.h"

// set REG=VALUE... [--unit ID] [--trial]: write, read back and compare.
namespace ardenza::cli {

class SetCommand : public ModuleCommand {
public:
    SetCommand() : ModuleCommand(Command::Set) {}
    void declareOwnOptions(CLI::App& set) override;

private:
    QString usageProblem() const override;
    station::JobKind jobKind() const override { return station::JobKind::Set; }
};

} // namespace ardenza::cli
