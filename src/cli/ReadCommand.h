#pragma once

#include "cli/ModuleCommand.h"

// read [--format table|json|qcf] [-o FILE]: all thirteen registers.
namespace ardenza::cli {

class ReadCommand : public ModuleCommand {
public:
    ReadCommand() : ModuleCommand(Command::Read) {}
    void declareOwnOptions(CLI::App& read) override;

private:
    QString usageProblem() const override;
    station::JobKind jobKind() const override { return station::JobKind::Read; }
};

} // namespace ardenza::cli
