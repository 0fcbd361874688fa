#pragma once

#include "cli/ModuleCommand.h"

#include <QStringList>

// get REG...: the registers named, in that order.
namespace ardenza::cli {

class GetCommand : public ModuleCommand {
public:
    GetCommand() : ModuleCommand(Command::Get) {}
    void declareOwnOptions(CLI::App& get) override;

private:
    station::JobOrder order() const override
    {
        return {.kind = station::JobKind::Read, .registers = registers_};
    }

    QStringList registers_; // REG, in the order given
};

} // namespace ardenza::cli
