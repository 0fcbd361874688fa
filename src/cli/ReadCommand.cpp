#include "cli/ReadCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void ReadCommand::declareOwnOptions(CLI::App& read)
{
    Request& request = request_;
    read.add_option_function<std::string>(
            "--format",
            [&request](const std::string& format) {
                request.format = format == "qcf"    ? ReadFormat::Qcf
                                 : format == "json" ? ReadFormat::Json
                                                    : ReadFormat::Table;
            },
            "table, json or qcf (one port)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "json", "qcf"}));
    read.add_option_function<std::string>(
            "-o,--output", [&request](const std::string& file) { request.outputFile = qtText(file); },
            "Write to this file instead of stdout")
        ->type_name("FILE");
}

QString ReadCommand::usageProblem() const
{
    if (request_.format == ReadFormat::Qcf && request_.ports.size() != 1)
        return QStringLiteral("read --format qcf reads one port, not %1").arg(request_.ports.size());
    return {};
}

} // namespace ardenza::cli
