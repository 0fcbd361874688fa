#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "station/JobPlanner.h"

// The plan a module command asks for, its problems on stderr, and the dry
// run that shows it without opening anything.
namespace ardenza::cli {

Outcome<station::PlannedJob> planJob(const Request& request);

// apply --dry-run: the write frames of the plan, nothing opened.
ExitCode printDryRun(const Request& request, const station::PlannedJob& job);

} // namespace ardenza::cli
