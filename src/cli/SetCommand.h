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
    station::JobOrder order() const override
    {
        return {.kind = station::JobKind::Set, .assignments = writes_.assignments};
    }
    WriteOptions writes() const override { return writes_; }

    WriteOptions writes_;
};

} // namespace ardenza::cli
