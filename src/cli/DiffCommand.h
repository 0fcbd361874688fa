#pragma once

#include "cli/ModuleCommand.h"

// diff PROFILE: the module read and compared with the profile.
namespace ardenza::cli {

class DiffCommand : public ModuleCommand {
public:
    DiffCommand() : ModuleCommand(Command::Diff) {}

private:
    station::JobOrder order() const override
    {
        return {.kind = station::JobKind::Diff, .profilePath = profilePath_};
    }
};

} // namespace ardenza::cli
