#pragma once

#include "cli/ModuleCommand.h"

// get REG...: the registers named, in that order.
namespace ardenza::cli {

class GetCommand : public ModuleCommand {
public:
    GetCommand() : ModuleCommand(Command::Get) {}
    void declareOwnOptions(CLI::App& get) override;

private:
    station::JobKind jobKind() const override { return station::JobKind::Read; }
};

} // namespace ardenza::cli
