#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobPlanner.h"
#include "cli/PortReport.h"

#include <QList>

// read, get, set, apply and diff: the plan once on every port at once, a
// table per port as each finishes, and JSON or a file at the end.
namespace ardenza::cli {

ExitCode runJobs(const Request& request, const PlannedJob& job, const QList<PortReport>& ports);

} // namespace ardenza::cli
