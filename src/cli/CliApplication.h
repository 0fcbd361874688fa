#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// One run of ardenza-cli: checks the request, hands it to its command and
// returns the exit code.
namespace ardenza::cli {

ExitCode runCommand(const Request& request);

} // namespace ardenza::cli
