#pragma once

#include "board/BoardAddress.h"
#include "cli/CommandLine.h"
#include "cli/RecordsSetup.h"

#include <CLI/CLI.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// What the commands' options share: the checks of names and board addresses
// made where an option is given, and CLI11's texts taken as Qt's.
namespace ardenza::cli {

struct WriteOptions;

QString qtText(const std::string& text);
QStringList qtTexts(const std::vector<std::string>& texts);
std::vector<std::string> stdTexts(const QStringList& texts);

// "a, b or c", for an option's help.
std::string orList(const QStringList& names);

// Station, operator and unit id go into records and onto tables as they are;
// the text is replaced by the name as it is kept.
CLI::Validator nameOfRecords(Blanks blanks);

// [ADDRESS:]PORT, checked where it is given; the address is kept in *address.
CLI::Validator boardAddress(std::optional<board::BoardAddress>* address);

// --unit ID of set and apply: the module on the one port.
CLI::Option* addUnitOption(CLI::App& command, WriteOptions& writes);
// --trial of set and apply.
void addTrialOption(CLI::App& command, WriteOptions& writes);

} // namespace ardenza::cli
