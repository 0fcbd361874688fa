#include "cli/CommandLine.h"

#include "ardenza/Version.h"
#include "registers/LineDefaults.h"

#include "cli/RecordsSetup.h"
#include "records/ModuleRecord.h"
#include "records/RecordSummary.h"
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

constexpr std::array<CommandEntry, 9> commands{{
    {Command::Ports, "ports",
     "The serial ports present: COM number, device, by-path and by-id names, description, VID:PID, serial "
     "number, driver, latency timer, busy"},
    {Command::Read, "read", "All thirteen registers; qcf output is a profile the window loads"},
    {Command::Get, "get", "Some registers"},
    {Command::Set, "set", "Write registers, then read them back and compare"},
    {Command::Apply, "apply",
     "Write what differs from the profile, read back every written register and compare"},
    {Command::Diff, "diff", "Read and compare with the profile; write nothing"},
    {Command::Doctor, "doctor",
     "Why a port cannot be used, and the fix: group membership, a lock, ModemManager or brltty, a missing "
     "device, a module at another speed; and what an adapter's latency timer means"},
    {Command::Records, "records",
     "The production records, oldest first (with --limit the newest N): one per module that apply or set "
     "wrote; show one, sum them up or forward the spool"},
    {Command::Board, "board",
     "Serve the records view of the station board alone (for a supervisor's PC) until stopped: the records "
     "with filters, their CSV and a chart of units and first-pass yield"},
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
        "Records: every module that apply (each module of --loop too) or set writes leaves one record with "
        "the "
        "station, operator, slot, adapter, unit id, profile (path, SHA-256 and bytes), start time, duration, "
        "status, exit code and message, and per register the expected, before and after values, attempts and "
        "result. A module's line is printed once its record is kept. URL is sqlite:PATH, "
        "postgresql://[user@]host[:port]/dbname[?sslmode=MODE] (passwords from ~/.pgpass, PGPASSFILE or "
        "PGPASSWORD; one written into the URL is shown as ***) or none; without --records, ARDENZA_RECORDS, "
        "else sqlite:$XDG_DATA_HOME/ardenza-config/records.sqlite. A record the store cannot take waits in a "
        "spool under $XDG_STATE_HOME/ardenza-config and is forwarded at the start of the next run that "
        "writes, "
        "or by records sync.\n"
        "BAUD is the speed the module's Data Rate says: 2400 (a fresh module), 9600, 19200, 38400, 57600, "
        "115200, 10400 or 31250. With -b auto each job first finds it with a probe read at each speed, 2400 "
        "first, one reply limit per speed without an answer; doctor names the speed that answers. A Data "
        "Rate "
        "write is made last; when the read-back gets no reply at the old speed the line follows the module "
        "to "
        "the new one, and the report, JSON (speed, speed_now) and record say the speed it talks at now; "
        "--loop "
        "watches each module at the speed it last answered. A speed the adapter cannot set (it reads back "
        "more than 2 % off) is refused before anything is written.\n"
        "FTDI adapters (ftdi_sio) hold replies until their latency timer runs out, 16 ms unless lowered; "
        "every "
        "opening sets ASYNC_LOW_LATENCY on them (the timer then reads 1 ms) and leaves it set. ports and "
        "doctor show each adapter's driver and timer, and each record keeps them as found. An example udev "
        "rule for the station's other programs is in /usr/share/doc/ardenza-config/examples.\n"
        "TIME is an ISO 8601 date (2026-12-16: --since from its start, --until to its end) or date and time "
        "(2026-12-16T08:30, 2026-12-16 08:30:15, 2026-12-16T07:30:00Z, 2026-12-16T08:30+01:00); without Z or "
        "an offset it is local time.\n\n"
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

// The speeds a module talks at, or auto.
std::vector<std::string> lineSpeedChoices()
{
    std::vector<std::string> choices;
    for (const qint32 speed : moduleLineSpeeds)
        choices.push_back(std::to_string(speed));
    choices.push_back("auto");
    return choices;
}

std::string joinedChoices(const std::vector<std::string>& choices)
{
    std::string joined;
    for (const std::string& choice : choices)
        joined += (joined.empty() ? "{" : ", ") + choice;
    return joined + "}";
}

std::vector<std::string> toStd(const QStringList& texts)
{
    std::vector<std::string> list;
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// "a, b or c"
std::string orList(const QStringList& names)
{
    return (names.mid(0, names.size() - 1).join(QLatin1String(", ")) + QLatin1String(" or ") + names.last())
        .toStdString();
}

QStringList toQt(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

// The value only when the option was given: its absence means a default
// that is looked up later.
std::optional<QString> given(const CLI::Option* option, const std::string& value)
{
    return option->count() > 0 ? std::optional(QString::fromStdString(value)) : std::nullopt;
}

// Station, operator and unit id go into records and onto tables as they are;
// the text is replaced by the name as it is kept.
CLI::Validator nameOfRecords(Blanks blanks)
{
    return CLI::Validator(
        [blanks](std::string& text) {
            QString problem;
            const std::optional<QString> name = recordedName(QByteArrayView(text), blanks, &problem);
            if (name)
                text = name->toStdString();
            return problem.toStdString();
        },
        "", "");
}

// [ADDRESS:]PORT, checked where it is given; the address is kept in *address.
CLI::Validator boardAddress(std::optional<board::BoardAddress>* address)
{
    return CLI::Validator(
        [address](std::string& text) {
            QString problem;
            *address = board::BoardAddress::parse(QString::fromStdString(text), &problem);
            return problem.toStdString();
        },
        "", "");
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
    std::string baud = std::to_string(FactoryLineSpeed);
    app.add_option("-b,--baud", baud,
                   defaultNote("Line speed, 8N1; auto: each job first finds the speed the module answers at, "
                               "2400 first",
                               FactoryLineSpeed))
        ->type_name("BAUD|auto")
        // The choices with blanks between them, so that the man page can break the line.
        ->check(CLI::IsMember(lineSpeedChoices()).description(joinedChoices(lineSpeedChoices())));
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
    std::string records;
    std::string station;
    std::string operatorName;
    auto* recordsOption =
        app.add_option(
               "--records", records,
               "Where the records go and are read: sqlite:PATH, postgresql://[user@]host[:port]/dbname"
               "[?sslmode=MODE] or none (default: ARDENZA_RECORDS, else "
               "sqlite:$XDG_DATA_HOME/ardenza-config/records.sqlite)")
            ->type_name("URL");
    auto* stationOption =
        app.add_option("--station", station,
                       "The station named in each record (default: the host name); with records, only "
                       "this station's records")
            ->type_name("NAME")
            ->transform(nameOfRecords(Blanks::Kept));
    auto* operatorOption = app.add_option("--operator", operatorName,
                                          "The operator named in each record (default: the login name)")
                               ->type_name("NAME")
                               ->transform(nameOfRecords(Blanks::Kept));

    std::map<Command, CLI::App*> subcommands;
    for (const CommandEntry& entry : commands)
        subcommands[entry.command] = app.add_subcommand(entry.name, entry.description);
    CLI::App* readCommand = subcommands[Command::Read];
    readCommand->add_option("--format", format, "table, json or qcf (one port)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "json", "qcf"}));
    readCommand->add_option("-o,--output", output, "Write to this file instead of stdout")->type_name("FILE");
    subcommands[Command::Get]->add_option("REG", registers, "Registers to read")->type_name("")->required();
    CLI::App* setCommand = subcommands[Command::Set];
    setCommand->add_option("REG=VALUE", assignments, "Registers and their values")->type_name("")->required();
    std::string unitId;
    std::string boardText;
    const char* unitHelp =
        "The unit id (serial number) of the module on the one port, for its record, without blanks around it";
    auto* setUnit = setCommand->add_option("--unit", unitId, unitHelp)
                        ->type_name("ID")
                        ->transform(nameOfRecords(Blanks::Trimmed));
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
    auto* loopFlag =
        applyCommand
            ->add_flag("--loop", request.loop,
                       "Production: wait for each module, apply, wait for it to be taken out, repeat")
            ->excludes(dryRun);
    auto* applyUnit = applyCommand->add_option("--unit", unitId, unitHelp)
                          ->type_name("ID")
                          ->transform(nameOfRecords(Blanks::Trimmed));
    applyCommand
        ->add_flag("--scan", request.scan,
                   "With --loop on one port: unit ids from standard input, one a line (a barcode scanner's "
                   "Enter); each module takes the oldest id not yet used and waits for one; an id scanned "
                   "twice is refused")
        ->needs(loopFlag)
        ->excludes(applyUnit);
    const char* boardHelp =
        "Serve the station board on [ADDRESS:]PORT (127.0.0.1 unless an IP address is given; port 0: any "
        "free one) while the loop runs: a tile per port, the counts, the last results and the records "
        "view; read-only, its address is printed on standard error";
    applyCommand->add_option("--board", boardText, boardHelp)
        ->type_name("[ADDRESS:]PORT")
        ->check(boardAddress(&request.board))
        ->needs(loopFlag);
    subcommands[Command::Board]
        ->add_option("ADDRESS", boardText,
                     "[ADDRESS:]PORT to serve on: 127.0.0.1 unless an IP address is given; port 0: any free "
                     "one; the board's address is printed on standard error")
        ->type_name("[ADDRESS:]PORT")
        ->check(boardAddress(&request.board))
        ->required();
    subcommands[Command::Diff]
        ->add_option("PROFILE", profile, "A .qcf file as the window saves it")
        ->type_name("")
        ->required();
    std::string doctorPort;
    const CLI::Option* doctorPortOption =
        subcommands[Command::Doctor]
            ->add_option("PORT", doctorPort, "The port to examine (default: the -p ports, or every port)")
            ->type_name("");

    RecordsOptions& query = request.recordsOptions;
    CLI::App* recordsCommand = subcommands[Command::Records];
    recordsCommand->require_subcommand(0, 1);
    std::string since;
    std::string until;
    std::string recordsUnit;
    std::string status;
    std::string profileFilter;
    std::string run;
    int limit = 0;
    std::string recordsFormat;
    auto* sinceOption = recordsCommand->add_option("--since", since, "Records that began at TIME or later")
                            ->type_name("TIME");
    auto* untilOption =
        recordsCommand->add_option("--until", until, "Records that began before TIME")->type_name("TIME");
    auto* unitOption =
        recordsCommand->add_option("--unit", recordsUnit, "Records of this unit id")->type_name("ID");
    auto* statusOption = recordsCommand->add_option("--status", status, orList(records::statusNames()))
                             ->type_name("STATUS")
                             ->check(CLI::IsMember(toStd(records::statusNames())));
    auto* profileOption =
        recordsCommand
            ->add_option("--profile", profileFilter,
                         "Records made with this profile: its SHA-256, or its path as recorded (resolved)")
            ->type_name("SHA256|PATH");
    auto* runOption =
        recordsCommand->add_option("--run", run, "The records of one run (one invocation)")->type_name("ID");
    auto* limitOption = recordsCommand->add_option("--limit", limit, "The newest N only")
                            ->type_name("N")
                            ->check(CLI::Range(1, MostListed).description(""));
    auto* formatOption =
        recordsCommand
            ->add_option("--format", recordsFormat,
                         "table (local times), csv (RFC 4180, UTC ISO 8601 times) or json (UTC)")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"table", "csv", "json"}));
    std::string recordId;
    CLI::App* showCommand = recordsCommand->add_subcommand(
        "show", "records show ID [--format table|json]: one record with its registers and its profile's path "
                "and SHA-256");
    showCommand->add_option("ID", recordId, "The record's id")->type_name("")->required();
    std::string by = "day";
    const QStringList groupings = records::groupingNames();
    CLI::App* summaryCommand = recordsCommand->add_subcommand(
        "summary", "records summary [--by " + groupings.join(QLatin1Char('|')).toStdString() +
                       "] [filters] [--format table|json]: per group (default day, local time) the units, "
                       "passed, failed, first-pass yield (units that passed at their first record), median "
                       "and slowest time");
    summaryCommand->add_option("--by", by, orList(groupings) + " (default day)")
        ->type_name("GROUP")
        ->check(CLI::IsMember(toStd(groupings)));
    CLI::App* syncCommand = recordsCommand->add_subcommand(
        "sync", "records sync: forward the records that wait in the spool to the store now");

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
    request.autoSpeed = baud == "auto";
    request.lineSpeed = request.autoSpeed ? speedSearchOrder.front() : qint32(std::stoi(baud));
    // doctor "" is a port that names none, not every port.
    if (doctorPortOption->count() > 0)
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
    request.records = given(recordsOption, records);
    request.station = given(stationOption, station);
    request.operatorName = given(operatorOption, operatorName);
    request.unitId = setUnit->count() > 0 || applyUnit->count() > 0
                         ? std::optional(QString::fromStdString(unitId))
                         : std::nullopt;
    query.action = showCommand->parsed()      ? RecordsAction::Show
                   : summaryCommand->parsed() ? RecordsAction::Summary
                   : syncCommand->parsed()    ? RecordsAction::Sync
                                              : RecordsAction::List;
    query.since = given(sinceOption, since);
    query.until = given(untilOption, until);
    query.unitId = given(unitOption, recordsUnit);
    query.status = given(statusOption, status);
    query.profile = given(profileOption, profileFilter);
    query.runId = given(runOption, run);
    query.limit = limitOption->count() > 0 ? std::optional(limit) : std::nullopt;
    query.format = given(formatOption, recordsFormat);
    query.recordId = QString::fromStdString(recordId);
    query.by = QString::fromStdString(by);
    parsed.request = request;
    return parsed;
}

} // namespace ardenza::cli
