#pragma once

#include "cli/ModuleCommand.h"

// diff PROFILE: the module read and compared with the profile.
namespace ardenza::cli {

class DiffCommand : public ModuleCommand {
public:
    DiffCommand() : ModuleCommand(Command::Diff) {}

private:
    station::JobKind jobKind() const override { return station::JobKind::Diff; }
};

} // namespace ardenza::cli
