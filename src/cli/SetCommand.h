#pragma once

#include "cli/CommandLine.h"

namespace CLI {
class App;
}

// set REG=VALUE... [--unit ID]: registers written, read back and compared.
namespace ardenza::cli {

void declareSetOptions(CLI::App& set, Request& request);

} // namespace ardenza::cli
