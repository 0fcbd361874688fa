#include "cli/SetCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void declareSetOptions(CLI::App& set, Request& request)
{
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

} // namespace ardenza::cli
