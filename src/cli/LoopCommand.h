#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "station/JobPlanner.h"
#include "station/JobRecorder.h"
#include "station/PortReport.h"

#include <QList>

// apply --loop, production mode: on every port, each module as it is put
// in, a line per module, and the tally at the end.
namespace ardenza::cli {

// A module's line is printed once the recorder has kept its record.
ExitCode runLoop(const Request& request, const station::PlannedJob& job,
                 const QList<station::PortReport>& ports, station::JobRecorder& recorder);

} // namespace ardenza::cli
