#pragma once

#include "cli/ExitCode.h"
#include "station/PortReport.h"

#include <QList>

// What the exit status makes of how a port's job ended.
namespace ardenza::cli {

ExitCode exitCodeOf(station::PortStatus status);

// The code of the port that ended worst.
ExitCode mostSevereOf(const QList<station::PortReport>& reports);

} // namespace ardenza::cli
