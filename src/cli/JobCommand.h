#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobPlanner.h"
#include "cli/JobRecorder.h"
#include "cli/PortReport.h"

#include <QList>

// read, get, set, apply and diff: the plan once on every port at once, a
// table per port as each finishes, and JSON or a file at the end.
namespace ardenza::cli {

// Each port's report is shown once the recorder has kept its record.
ExitCode runJobs(const Request& request, const PlannedJob& job, const QList<PortReport>& ports,
                 JobRecorder& recorder);

} // namespace ardenza::cli
