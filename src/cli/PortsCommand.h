#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// ports: the serial ports present, as a table or JSON.
namespace ardenza::cli {

ExitCode runPortsCommand(const Request& request);

} // namespace ardenza::cli
