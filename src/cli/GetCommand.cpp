/*
 * Declares get's required REG operands; every name given is stored, in the order given, as the
 * request's register names.
 */
#include "cli/GetCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void GetCommand::declareOwnOptions(CLI::App& get)
{
    Request& request = request_;
    get.add_option_function<std::vector<std::string>>(
           "REG", [&request](const std::vector<std::string>& names) { request.registers = qtTexts(names); },
           "Registers to read")
        ->type_name("")
        ->required();
}

} // namespace ardenza::cli
