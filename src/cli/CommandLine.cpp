#include "cli/CommandLine.h"

#include "ardenza/Version.h"
#include "registers/LineDefaults.h"

#include "registers/RegisterNames.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

namespace ardenza::cli {
namespace {

struct CommandEntry {
    Command command;
    const char* name;
    const char* description;
};

constexpr std::array<CommandEntry, 7> commands{{
    {Command::Ports, "ports",
     "The serial ports present: COM number, device, by-path and by-id names, description, VID:PID, serial "
     "number, busy"},
    {Command::Read, "read", "All thirteen registers; qcf output is a profile the window loads"},
    {Command::Get, "get", "Some registers"},
    {Command::Set, "set", "Write registers, then read them back and compare"},
    {Command::Apply, "apply",
     "Write what differs from the profile, read back every written register and compare"},
    {Command::Diff, "diff", "Read and compare with the profile; write nothing"},
    {Command::Doctor, "doctor",
     "Why a port cannot be used, and the fix: group membership, a lock, ModemManager or brltty, a missing "
     "device"},
}};

QString footer()
{
    QString text = QStringLiteral(
        "PORT is a device path (/dev/ttyUSB0), COM<n> as the window maps it, a /dev/serial/by-path or by-id "
        "name, or usb:VID:PID[:SERIAL]. Several -p run at once, each on its own opening; the output keeps "
        "their order.\n\n"
        "REG is a register's name, its address (0x02) or its profile key (para_02): %1.\n"
        "VALUE is a number for numeric registers, the caption or the register value for the others "
        "(Enabled, \"+7dBm Narrow\", Slave, 115.200).\n\n"
        "Exit status:\n");
    text = text.arg(registerNameList());
    for (const ExitCodeMeaning& meaning : exitCodeMeanings())
        text += QStringLiteral("  %1  %2\n").arg(int(meaning.code), 3).arg(meaning.meaning);
    QStringList order;
    for (std::size_t rank = PortExitCodeCount - 1; rank > 0; --rank)
        order.append(QString::number(int(exitCodesBySeverity.at(rank))));
    text += QStringLiteral("With several ports the most severe code wins (%1); --json gives each port's own.")
                .arg(order.join(QLatin1String(" > ")));
    return text;
}

std::string defaultNote(const char* what, int value)
{
    return std::string(what) + " (default " + std::to_string(value) + ")";
}

std::vector<qint32> lineSpeedList()
{
    std::vector<qint32> speeds;
    for (const LineSpeed& speed : lineSpeeds)
        speeds.push_back(speed.speed);
    return speeds;
}

QStringList toQt(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

} // namespace

QString commandName(Command command)
{
    return QLatin1String(std::find_if(commands.begin(), commands.end(), [command](const CommandEntry& e) {
                             return e.command == command;
                         })->name);
}

ParsedCommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CLI::App app{"Reads, sets, compares and traces Quenmark Ardenza modules on serial ports, one or many "
                 "at once.",
                 "ardenza-cli"};
    app.set_version_flag("--version", std::string("ardenza-cli ") + ARDENZA_VERSION);
    app.set_help_all_flag("--help-all", "Print the help of every command");
    app.require_subcommand(1, 1);
    app.fallthrough();
    app.footer(footer().toStdString());

    std::vector<std::string> ports;
    std::string trace;
    std::vector<std::string> registers;
    std::vector<std::string> assignments;
    std::vector<std::string> extraSets;
    std::string profile;
    std::string format = "table";
    std::string output;
    Request request;

    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return std::string("ardenza-cli: ") + error.what() +
               "\nRun with --help or --help-all for more information.\n";
    });
    app.add_option("-p,--port", ports, "A port to work on; repeat for several")
        ->type_name("PORT")
        ->allow_extra_args(false);
    app.add_option("-b,--baud", request.lineSpeed, defaultNote("Line speed, 8N1", FactoryLineSpeed))
        ->type_name("BAUD")
        ->check(CLI::IsMember(lineSpeedList()));
    app.add_option("--timeout", request.timeoutMs,
                   defaultNote("Reply time limit per transaction", ReplyTimeLimitMs))
        ->type_name("MS")
        ->check(CLI::Range(1, 60000).description(""));
    app.add_option("--retries", request.retries,
                   defaultNote("Repeats of a transaction without a good reply", DefaultRetries))
        ->type_name("N")
        ->check(CLI::Range(0, 100).description(""));
    app.add_flag("--json", request.json, "One JSON document on stdout, nothing else");
    app.add_option("--trace", trace, "Every opening, frame and reply per port; - for standard error")
        ->type_name("FILE|-");
    bool quiet = false;
    bool verbose = false;
    auto* quietFlag = app.add_flag("-q,--quiet", quiet, "Print only errors");
    app.add_flag("-v,--verbose", verbose, "Say more on standard error")->excludes(quietFlag);

    std::map<Command, CLI::App*> subcommands;
    for (const CommandEntry& entry : commands)
        subcommands[entry.command] = app.add_subcommand(entry.name, entry.description);
    CLI::App* readCommand = subcommands[Command::Read];
    readCommand->add_option("--format", format, "table, json or qcf (one port)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "json", "qcf"}));
    readCommand->add_option("-o,--output", output, "Write to this file instead of stdout")->type_name("FILE");
    subcommands[Command::Get]->add_option("REG", registers, "Registers to read")->type_name("")->required();
    subcommands[Command::Set]
        ->add_option("REG=VALUE", assignments, "Registers and their values")
        ->type_name("")
        ->required();
    CLI::App* applyCommand = subcommands[Command::Apply];
    applyCommand->add_option("PROFILE", profile, "A .qcf file as the window saves it")
        ->type_name("")
        ->required();
    applyCommand->add_flag("--all", request.all, "Write every register, not only those that differ");
    applyCommand->add_flag("--no-verify", request.noVerify, "Do not read back what was written");
    auto* dryRun =
        applyCommand->add_flag("--dry-run", request.dryRun, "Print the frames in hex, open nothing");
    applyCommand->add_option("--set", extraSets, "Take this value instead of the profile's")
        ->type_name("REG=VALUE")
        ->allow_extra_args(false);
    applyCommand
        ->add_flag("--loop", request.loop,
                   "Production: wait for each module, apply, wait for it to be taken out, repeat")
        ->excludes(dryRun);
    subcommands[Command::Diff]
        ->add_option("PROFILE", profile, "A .qcf file as the window saves it")
        ->type_name("")
        ->required();
    std::string doctorPort;
    subcommands[Command::Doctor]
        ->add_option("PORT", doctorPort, "The port to examine (default: the -p ports, or every port)")
        ->type_name("");

    ParsedCommandLine parsed;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        parsed.output = QString::fromStdString(out.str());
        parsed.error = QString::fromStdString(err.str());
        parsed.exitCode = code == 0 ? ExitCode::Success : ExitCode::Usage;
        return parsed;
    }

    for (const auto& [command, subcommand] : subcommands)
        if (subcommand->parsed())
            request.command = command;
    request.ports = toQt(ports);
    if (!doctorPort.empty())
        request.ports.append(QString::fromStdString(doctorPort));
    request.trace = QString::fromStdString(trace);
    request.verbosity = quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;
    request.format = format == "qcf"    ? ReadFormat::Qcf
                     : format == "json" ? ReadFormat::Json
                                        : ReadFormat::Table;
    if (request.format == ReadFormat::Json)
        request.json = true;
    request.outputFile = QString::fromStdString(output);
    request.registers = toQt(registers);
    request.assignments = toQt(request.command == Command::Apply ? extraSets : assignments);
    request.profilePath = QString::fromStdString(profile);
    parsed.request = request;
    return parsed;
}

} // namespace ardenza::cli
