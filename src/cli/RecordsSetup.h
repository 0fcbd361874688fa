#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "records/connection/StoreLocation.h"
#include "records/store/StoreError.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// What every command that keeps or reads records asks first: which store,
// what a store's failure means for the exit status, and the names a record
// carries.
namespace ardenza::cli {

enum class Blanks { Kept, Trimmed };

// The name a record keeps from these bytes: a station, an operator, or a unit
// id (Trimmed: without the blanks a scanner or a label leaves around it).
// Nothing, with *problem saying why, for bytes that are no UTF-8 text, a
// blank name, or one with a character that alters how a text shows: names go
// into records, tables and CSV as they are.
std::optional<QString> recordedName(QByteArrayView bytes, Blanks blanks, QString* problem);

// The store that --records, else ARDENZA_RECORDS, else the default names;
// bad usage, reported, for a text that names none.
Outcome<records::StoreLocation> chosenStore(const CommonOptions& common);

// A store refused for good (not a database, a newer schema) or one away for now.
ExitCode storeExitCode(const records::StoreError& error);

QString stationOf(const CommonOptions& common);  // --station, else the host name
QString operatorOf(const CommonOptions& common); // --operator, else the login name
// The OS user the program runs as: who voids a record, which no option names.
QString loginName();

} // namespace ardenza::cli
