#pragma once

#include "cli/CommandLine.h"

namespace CLI {
class App;
}

// apply PROFILE [--all] [--no-verify] [--dry-run] [--set REG=VALUE] [--loop
// [--scan] [--board [ADDRESS:]PORT]] [--unit ID]: a profile written.
namespace ardenza::cli {

void declareApplyOptions(CLI::App& apply, Request& request);

} // namespace ardenza::cli
