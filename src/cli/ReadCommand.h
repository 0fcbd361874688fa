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
    JobOutput output() const override;
    station::JobOrder order() const override { return {.kind = station::JobKind::Read}; }

    ReadFormat format_ = ReadFormat::Table;
    QString outputFile_; // -o
};

} // namespace ardenza::cli
