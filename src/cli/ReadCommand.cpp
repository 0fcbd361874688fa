#include "cli/ReadCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void declareReadOptions(CLI::App& read, Request& request)
{
    read.add_option_function<std::string>(
            "--format",
            [&request](const std::string& format) {
                request.format = format == "qcf"    ? ReadFormat::Qcf
                                 : format == "json" ? ReadFormat::Json
                                                    : ReadFormat::Table;
                if (request.format == ReadFormat::Json)
                    request.json = true;
            },
            "table, json or qcf (one port)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "json", "qcf"}));
    read.add_option_function<std::string>(
            "-o,--output", [&request](const std::string& file) { request.outputFile = qtText(file); },
            "Write to this file instead of stdout")
        ->type_name("FILE");
}

} // namespace ardenza::cli
