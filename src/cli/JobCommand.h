#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobOutput.h"
#include "station/JobPlanner.h"
#include "station/JobRecorder.h"
#include "station/PortReport.h"

#include <QList>

// read, get, set, apply and diff: the plan once on every port at once, a
// table per port as each finishes, and JSON or a file at the end.
namespace ardenza::cli {

// Each port's report is shown once the recorder has kept its record.
ExitCode runJobs(const CommonOptions& common, const JobOutput& output, const station::PlannedJob& job,
                 const QList<station::PortReport>& ports, station::JobRecorder& recorder);

} // namespace ardenza::cli
