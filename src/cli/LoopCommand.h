#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobPlanner.h"
#include "cli/JobRecorder.h"
#include "cli/PortReport.h"

#include <QList>

// apply --loop, production mode: on every port, each module as it is put
// in, a line per module, and the tally at the end.
namespace ardenza::cli {

// A module's line is printed once the recorder has kept its record.
ExitCode runLoop(const Request& request, const PlannedJob& job, const QList<PortReport>& ports,
                 JobRecorder& recorder);

} // namespace ardenza::cli
