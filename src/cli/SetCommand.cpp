#include "cli/SetCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void SetCommand::declareOwnOptions(CLI::App& set)
{
    Request& request = request_;
    set.add_option_function<std::vector<std::string>>(
           "REG=VALUE",
           [&request](const std::vector<std::string>& assignments) {
               request.assignments = qtTexts(assignments);
           },
           "Registers and their values")
        ->type_name("")
        ->required();
    addUnitOption(set, request);
    addTrialOption(set, request);
}

QString SetCommand::usageProblem() const
{
    return unitOnOnePort();
}

} // namespace ardenza::cli
