#pragma once

#include "cli/CommandLine.h"

#include <QString>

// How a module command's job is shown: tables on the terminal, JSON, or a
// file; what the printers and the dry run read, apart from how it runs.
namespace ardenza::cli {

enum class ReadFormat { Table, Json, Qcf };

struct JobOutput {
    QString command;                       // its name in the tables and the JSON: "read", ...
    ReadFormat format = ReadFormat::Table; // read --format
    QString outputFile;                    // read -o; empty: stdout
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
    bool autoSpeed = false; // -b auto tried every speed: no hint of another one
};

} // namespace ardenza::cli
