/*
 * Declares the set command's options: a required list of REG=VALUE texts, stored as the write
 * assignments, plus the unit and trial options.
 */
#include "cli/SetCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void SetCommand::declareOwnOptions(CLI::App& set)
{
    set.add_option_function<std::vector<std::string>>(
           "REG=VALUE",
           [this](const std::vector<std::string>& assignments) {
               writes_.assignments = qtTexts(assignments);
           },
           "Registers and their values")
        ->type_name("")
        ->required();
    addUnitOption(set, writes_);
    addTrialOption(set, writes_);
}

QString SetCommand::usageProblem() const
{
    // The unit option is only allowed with one port.
    return unitOnOnePort();
}

} // namespace ardenza::cli
