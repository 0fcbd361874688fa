#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// ports: the serial ports present, as a table or JSON.
namespace ardenza::cli {

class PortsCommand : public CommandUnit {
public:
    void declareOptions(CLI::App&) override {} // the common ones only
    ExitCode run(const CommonOptions& common) override;
};

} // namespace ardenza::cli
