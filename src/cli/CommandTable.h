#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <span>

namespace CLI {
class App;
}

// Every command of ardenza-cli in one table, as its --help lists them: the
// name, what it does, what it needs before it runs, the options it owns and
// the function that runs it.
namespace ardenza::cli {

// What a command needs before it runs.
struct Needs {
    bool port = false;    // at least one -p, unless apply --dry-run
    bool store = false;   // the records store: it keeps a record of each module, or reads them
    bool profile = false; // a PROFILE argument: a .qcf file as the window saves it
};

struct CommandEntry {
    Command command;
    const char* name;
    const char* description;
    Needs needs;
    // Adds the command's own options to its CLI11 subcommand; they fill request.
    void (*declareOptions)(CLI::App& command, Request& request);
    ExitCode (*run)(const Request& request);
};

std::span<const CommandEntry> commandTable();
const CommandEntry& commandEntry(Command command);

} // namespace ardenza::cli
