#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// read, get, set, apply and diff: the job planned, the records store opened
// while the ports are looked up, then the job on every port, or apply --loop.
namespace ardenza::cli {

ExitCode runModuleCommand(const Request& request);

} // namespace ardenza::cli
