/*
 * Adds read's --format and -o options, rejects qcf output unless exactly one port is given, and
 * passes the chosen format and file on through the job output.
 */
#include "cli/ReadCommand.h"

#include "cli/CommandOptions.h"

namespace ardenza::cli {

void ReadCommand::declareOwnOptions(CLI::App& read)
{
    read.add_option_function<std::string>(
            "--format",
            [this](const std::string& format) {
                // CLI::IsMember limits the text to the three names, so anything that is neither
                // qcf nor json here is table.
                format_ = format == "qcf"    ? ReadFormat::Qcf
                          : format == "json" ? ReadFormat::Json
                                             : ReadFormat::Table;
            },
            "table, json or qcf (one port)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "json", "qcf"}));
    read.add_option_function<std::string>(
            "-o,--output", [this](const std::string& file) { outputFile_ = qtText(file); },
            "Write to this file instead of stdout")
        ->type_name("FILE");
}

QString ReadCommand::usageProblem() const
{
    // Two -p with qcf, for example, gives "not 2".
    if (format_ == ReadFormat::Qcf && common_.ports.size() != 1)
        return QStringLiteral("read --format qcf reads one port, not %1").arg(common_.ports.size());
    return {};
}

JobOutput ReadCommand::output() const
{
    JobOutput shown = ModuleCommand::output();
    shown.format = format_;
    shown.outputFile = outputFile_;
    // read --format json is --json.
    shown.json = shown.json || format_ == ReadFormat::Json;
    return shown;
}

} // namespace ardenza::cli
