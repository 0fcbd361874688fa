#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "records/StoreError.h"
#include "records/StoreLocation.h"

#include <QString>

// What every command that keeps or reads records asks first: which store,
// what a store's failure means for the exit status, and the names a record
// carries.
namespace ardenza::cli {

// Empty, or why the text cannot be a station, an operator or a unit id: the
// names go into records, tables and CSV as they are.
QString nameProblem(const QString& name);

// The store that --records, else ARDENZA_RECORDS, else the default names;
// bad usage, reported, for a text that names none.
Outcome<records::StoreLocation> chosenStore(const Request& request);

// A store refused for good (not a database, a newer schema) or one away for now.
ExitCode storeExitCode(const records::StoreError& error);

// A profile's path as records keep it and --profile finds it: absolute,
// links resolved where it leads somewhere.
QString recordedPath(const QString& path);

QString stationOf(const Request& request);  // --station, else the host name
QString operatorOf(const Request& request); // --operator, else the login name

} // namespace ardenza::cli
