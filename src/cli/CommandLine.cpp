#include "CommandLine.h"

#include "RegisterNames.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace ardenza::cli {
namespace {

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
    text += QStringLiteral("With several ports the most severe code wins (77 > 75 > 74 > 69 > 1); --json "
                           "gives each port's own.");
    return text;
}

QStringList toQt(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

} // namespace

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

    app.add_option("-p,--port", ports, "A port to work on; repeat for several")->type_name("PORT");
    app.add_option("-b,--baud", request.lineSpeed, "Line speed, 8N1 (default 2400)")
        ->check(CLI::IsMember({2400, 9600, 19200, 38400, 57600, 115200}));
    app.add_option("--timeout", request.timeoutMs, "Reply time limit per transaction (default 200)")
        ->type_name("MS")
        ->check(CLI::Range(1, 60000));
    app.add_option("--retries", request.retries, "Repeats of a transaction without a good reply (default 2)")
        ->type_name("N")
        ->check(CLI::Range(0, 100));
    app.add_flag("--json", request.json, "One JSON document on stdout, nothing else");
    app.add_option("--trace", trace, "Every opening, frame and reply per port; - for standard error")
        ->type_name("FILE|-");
    auto* quiet = app.add_flag("-q,--quiet", "Print only errors");
    app.add_flag("-v,--verbose", "Say more on standard error")->excludes(quiet);

    auto* portsCommand = app.add_subcommand("ports", "The serial ports present: COM number, device, by-path and "
                                                     "by-id names, description, VID:PID, serial number, busy");
    auto* readCommand = app.add_subcommand("read", "All thirteen registers; qcf output is a profile the window "
                                                   "loads");
    readCommand->add_option("--format", format, "table, json or qcf (one port)")
        ->check(CLI::IsMember({"table", "json", "qcf"}));
    readCommand->add_option("-o,--output", output, "Write to this file instead of stdout")->type_name("FILE");
    auto* getCommand = app.add_subcommand("get", "Some registers");
    getCommand->add_option("REG", registers, "Registers to read")->required();
    auto* setCommand = app.add_subcommand("set", "Write registers, then read them back and compare");
    setCommand->add_option("REG=VALUE", assignments, "Registers and their values")->required();
    auto* applyCommand = app.add_subcommand(
        "apply", "Write what differs from the profile, read back every written register and compare");
    applyCommand->add_option("PROFILE", profile, "A .qcf file as the window saves it")->required();
    applyCommand->add_flag("--all", request.all, "Write every register, not only those that differ");
    applyCommand->add_flag("--no-verify", request.noVerify, "Do not read back what was written");
    auto* dryRun = applyCommand->add_flag("--dry-run", request.dryRun, "Print the frames in hex, open nothing");
    applyCommand->add_option("--set", extraSets, "Take this value instead of the profile's")
        ->type_name("REG=VALUE");
    applyCommand->add_flag("--loop", request.loop,
                           "Production: wait for each module, apply, wait for it to be taken out, repeat")
        ->excludes(dryRun);
    auto* diffCommand = app.add_subcommand("diff", "Read and compare with the profile; write nothing");
    diffCommand->add_option("PROFILE", profile, "A .qcf file as the window saves it")->required();
    auto* doctorCommand =
        app.add_subcommand("doctor", "Why a port cannot be used, and the fix: group membership, a lock, "
                                     "ModemManager or brltty, a missing device");
    std::string doctorPort;
    doctorCommand->add_option("PORT", doctorPort, "The port to examine (default: the -p ports, or every port)");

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

    const std::pair<CLI::App*, Command> commands[] = {
        {portsCommand, Command::Ports}, {readCommand, Command::Read},   {getCommand, Command::Get},
        {setCommand, Command::Set},     {applyCommand, Command::Apply}, {diffCommand, Command::Diff},
        {doctorCommand, Command::Doctor}};
    for (const auto& [subcommand, command] : commands)
        if (subcommand->parsed())
            request.command = command;
    request.ports = toQt(ports);
    if (!doctorPort.empty())
        request.ports.append(QString::fromStdString(doctorPort));
    request.trace = QString::fromStdString(trace);
    request.verbosity = quiet->count() > 0                      ? Verbosity::Quiet
                        : app.get_option("--verbose")->count() > 0 ? Verbosity::Verbose
                                                                   : Verbosity::Normal;
    request.format = format == "qcf" ? ReadFormat::Qcf : format == "json" ? ReadFormat::Json : ReadFormat::Table;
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
