#pragma once

#include "cli/CommandLine.h"

namespace CLI {
class App;
}

// get REG...: some registers.
namespace ardenza::cli {

void declareGetOptions(CLI::App& get, Request& request);

} // namespace ardenza::cli
