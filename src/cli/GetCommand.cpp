#include "cli/GetCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void GetCommand::declareOwnOptions(CLI::App& get)
{
    get.add_option_function<std::vector<std::string>>(
           "REG", [this](const std::vector<std::string>& names) { registers_ = qtTexts(names); },
           "Registers to read")
        ->type_name("")
        ->required();
}

} // namespace ardenza::cli
