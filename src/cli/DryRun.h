#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "station/JobPlanner.h"

// apply --dry-run: the write frames of the plan, nothing opened.
namespace ardenza::cli {

ExitCode printDryRun(const Request& request, const station::PlannedJob& job);

} // namespace ardenza::cli
