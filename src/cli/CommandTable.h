#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <memory>
#include <span>

// Every command of ardenza-cli in one table, as its --help lists them: the
// name, what it does, what it needs before it runs, and the unit that
// declares its options and runs it.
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
    std::unique_ptr<CommandUnit> (*make)();
};

std::span<const CommandEntry> commandTable();
const CommandEntry& commandEntry(Command command);

} // namespace ardenza::cli
