#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// records, records show ID, records summary and records sync: the records
// store read as tables, CSV or JSON, and the spool forwarded on demand.
namespace CLI {
class App;
}

namespace ardenza::cli {

// The filters, --format, and records show, summary and sync with theirs.
void declareRecordsOptions(CLI::App& records, Request& request);

ExitCode runRecordsCommand(const Request& request);

} // namespace ardenza::cli
