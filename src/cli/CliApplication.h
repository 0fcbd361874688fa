#pragma once

#include "cli/Output.h"

// One run of ardenza-cli: the command line parsed and its command run, with
// everything printed on the sink; the exit code.
namespace ardenza::cli {

int runCliProgram(int argc, const char* const* argv, OutputSink& sink);

} // namespace ardenza::cli
