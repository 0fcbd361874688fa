#pragma once

#include "cli/CommandLine.h"

namespace CLI {
class App;
}

// read [--format table|json|qcf] [-o FILE]: all thirteen registers.
namespace ardenza::cli {

void declareReadOptions(CLI::App& read, Request& request);

} // namespace ardenza::cli
