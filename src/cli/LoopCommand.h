#pragma once

#include "board/BoardAddress.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/JobOutput.h"
#include "station/JobPlanner.h"
#include "station/JobRecorder.h"
#include "station/PortReport.h"

#include <QList>

#include <optional>

// apply --loop, production mode: on every port, each module as it is put
// in, a line per module, and the tally at the end.
namespace ardenza::cli {

// What apply --loop takes besides the job.
struct LoopOptions {
    bool scan = false;                        // --scan: unit ids from standard input
    std::optional<board::BoardAddress> board; // --board
};

// A module's line is printed once the recorder has kept its record.
ExitCode runLoop(const CommonOptions& common, const JobOutput& output, const LoopOptions& loop,
                 const station::PlannedJob& job, const QList<station::PortReport>& ports,
                 station::JobRecorder& recorder);

} // namespace ardenza::cli
