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
    // read --format json is --json.
    bool asksJson() const override { return request_.format == ReadFormat::Json; }
    station::JobOrder order() const override { return {.kind = station::JobKind::Read}; }
};

} // namespace ardenza::cli
