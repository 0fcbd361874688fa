#pragma once

#include "cli/ExitCode.h"
#include "cli/JobOutput.h"
#include "station/JobPlanner.h"

// apply --dry-run: the write frames of the plan, nothing opened.
namespace ardenza::cli {

ExitCode printDryRun(const JobOutput& output, const QString& profilePath, const station::PlannedJob& job);

} // namespace ardenza::cli
