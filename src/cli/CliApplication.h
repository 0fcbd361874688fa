#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/Output.h"

// One run of ardenza-cli: the command line parsed, the request checked and
// handed to its command, everything printed on the sink; the exit code.
namespace ardenza::cli {

int runCliProgram(int argc, const char* const* argv, OutputSink& sink);

ExitCode runCommand(const Request& request);

} // namespace ardenza::cli
