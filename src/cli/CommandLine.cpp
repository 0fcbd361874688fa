/*
 * Builds ardenza-cli's CLI11 parser and runs it once. The global options write into one
 * CommonOptions through callbacks. Each command-table entry becomes a subcommand, and its
 * CommandUnit declares its own options on it before parsing. parse then returns either the unit
 * whose subcommand was given, with a copy of the options, or no unit together with the text and
 * exit code CLI11 produced for help, version or an error. The help texts are built from the
 * register, line-speed and records-store helpers, so they follow those lists.
 */
#include "cli/CommandLine.h"

#include "ardenza/Version.h"
#include "registers/LineDefaults.h"

#include "cli/CommandOptions.h"
#include "cli/CommandTable.h"
#include "cli/HelpSections.h"
#include "records/connection/StoreLocation.h"
#include "registers/RegisterNames.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <sstream>

namespace ardenza::cli {
namespace {

// The speeds in the order of the Data Rate's values, the factory's marked.
QString dataRateSpeeds()
{
    // Each speed comes in the order moduleLineSpeeds gives, and only the factory speed carries "
    // (a fresh module)"; orList then joins them as "a, b or c".
    QStringList speeds;
    for (const qint32 speed : registers::moduleLineSpeeds)
        speeds.append(QString::number(speed) + (speed == registers::FactoryLineSpeed
                                                    ? QStringLiteral(" (a fresh module)")
                                                    : QString()));
    return qtText(orList(speeds));
}

QString footer()
{
    // The markers stand out of number order in the text; the several-argument arg below fills %1
    // to %6 by their number, from its arguments in turn. "2 %" is no marker, since no digit
    // follows the percent sign.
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
        "result. A module's line is printed once its record is kept. URL is %5 (passwords from ~/.pgpass, "
        "PGPASSFILE or "
        "PGPASSWORD; one written into the URL is shown as ***) or none; without --records, ARDENZA_RECORDS, "
        "else %4. A record the store cannot take waits in a "
        "spool under %6 and is forwarded at the start of the next run that "
        "writes, "
        "or by records sync.\n"
        "BAUD is the speed the module's Data Rate says: %2. With -b auto each job first finds it with a "
        "probe "
        "read at each speed, %3 first, one reply limit per speed without an answer; doctor names the speed "
        "that answers. A Data "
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
        "an offset it is local time.");
    // %1 gets the register names, %2 the Data Rate speeds, %3 the first speed of the search, %4
    // the default store, %5 the URL forms and %6 the spool folder.
    return text.arg(registers::registerNameList(), dataRateSpeeds(),
                    QString::number(registers::speedSearchOrder.front()),
                    records::StoreLocation::defaultStoreText(), records::StoreLocation::urlForms(),
                    records::StoreLocation::spoolFolderText());
}

// A command's own --help ends here instead of in the whole reference.
constexpr const char* CommandFooter =
    "PORT, REG, VALUE, BAUD, records, examples and exit status: ardenza-cli --help, or man ardenza-cli.";

// ardenza-cli --help ends with the examples and the exit statuses. --help-all
// leaves them out: the manual page it becomes has them as sections of their own.
class HelpFormatter : public CLI::Formatter {
public:
    // Only the top-level app in Normal mode gets the extra sections: a subcommand's help has a
    // parent, and --help-all asks for All mode, so both keep CLI11's plain text.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
        if (app->get_parent() == nullptr && mode == CLI::AppFormatMode::Normal)
            text += '\n' + helpSections().toStdString();
        return text;
    }
};

// E.g. ("Repeats", 3) gives "Repeats (default 3)".
std::string defaultNote(const std::string& what, int value)
{
    return what + " (default " + std::to_string(value) + ")";
}

// The speeds a module talks at, or auto.
std::vector<std::string> lineSpeedChoices()
{
    // The listed speeds as decimal text, then "auto"; the same list serves as the -b check and,
    // once joined, as its description.
    std::vector<std::string> choices;
    for (const qint32 speed : registers::moduleLineSpeeds)
        choices.push_back(std::to_string(speed));
    choices.push_back("auto");
    return choices;
}

// E.g. {"a", "b", "auto"} becomes "{a, b, auto}": the first item takes the opening brace, each
// later one a comma and a blank.
std::string joinedChoices(const std::vector<std::string>& choices)
{
    std::string joined;
    for (const std::string& choice : choices)
        joined += (joined.empty() ? "{" : ", ") + choice;
    return joined + "}";
}

} // namespace

ParsedCommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CLI::App app{"Reads, sets, compares and traces Quenmark Ardenza modules on serial ports, one or many "
                 "at once.",
                 "ardenza-cli"};
    // --version makes CLI11 stop parsing with a call for the version; the catch below sends that
    // text to output with code 0, which becomes Success.
    app.set_version_flag("--version", std::string("ardenza-cli ") + ARDENZA_VERSION);
    app.set_help_all_flag("--help-all", "Print the help of every command");
    // Exactly one command is required: giving none or two ends in a parse error and the Usage
    // code.
    app.require_subcommand(1, 1);
    // Global options given after the command's name pass up from the subcommand to this app, so -p
    // and the rest work on either side of it.
    app.fallthrough();
    app.footer(footer().toStdString());
    app.formatter(std::make_shared<HelpFormatter>());

    // The option callbacks write here by reference, and only while app.parse runs; the finished
    // options are copied into the result at the end.
    CommonOptions request;

    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return std::string("ardenza-cli: ") + error.what() +
               "\nRun with --help or --help-all for more information.\n";
    });
    // Each -p takes a single port, so several ports need several -p; the callback gets all of them
    // in the order given.
    app.add_option_function<std::vector<std::string>>(
           "-p,--port", [&request](const std::vector<std::string>& ports) { request.ports = qtTexts(ports); },
           "A port to work on; repeat for several")
        ->type_name("PORT")
        ->allow_extra_args(false);
    // The IsMember check runs before this callback, so stoi only ever sees a listed speed; with
    // auto, the first speed of the search order becomes the starting line speed.
    app.add_option_function<std::string>(
           "-b,--baud",
           [&request](const std::string& baud) {
               request.autoSpeed = baud == "auto";
               request.lineSpeed =
                   request.autoSpeed ? registers::speedSearchOrder.front() : qint32(std::stoi(baud));
           },
           defaultNote("Line speed, 8N1; auto: each job first finds the speed the module answers at, " +
                           std::to_string(registers::speedSearchOrder.front()) + " first",
                       registers::FactoryLineSpeed))
        ->type_name("BAUD|auto")
        // The choices with blanks between them, so that the man page can break the line.
        ->check(CLI::IsMember(lineSpeedChoices()).description(joinedChoices(lineSpeedChoices())));
    // The empty description keeps CLI11's range text out of the help line; a value outside 1 to
    // 60000 still fails the parse.
    app.add_option("--timeout", request.timeoutMs,
                   defaultNote("Reply time limit per transaction", registers::ReplyTimeLimitMs))
        ->type_name("MS")
        ->check(CLI::Range(1, 60000).description(""));
    app.add_option("--retries", request.retries,
                   defaultNote("Repeats of a transaction without a good reply", registers::DefaultRetries))
        ->type_name("N")
        ->check(CLI::Range(0, 100).description(""));
    app.add_flag("--json", request.json, "One JSON document on stdout, nothing else");
    app.add_option_function<std::string>(
           "--trace", [&request](const std::string& trace) { request.trace = qtText(trace); },
           "Every opening, frame and reply per port; - for standard error")
        ->type_name("FILE|-");
    // The flag callbacks ignore the count; excludes makes giving -q together with -v a usage
    // error.
    auto* quiet = app.add_flag_function(
        "-q,--quiet", [&request](std::int64_t) { request.verbosity = Verbosity::Quiet; },
        "Print only errors");
    app.add_flag_function(
           "-v,--verbose", [&request](std::int64_t) { request.verbosity = Verbosity::Verbose; },
           "Say more on standard error")
        ->excludes(quiet);
    app.add_option_function<std::string>(
           "--records", [&request](const std::string& records) { request.records = qtText(records); },
           "Where the records go and are read: " + records::StoreLocation::urlForms().toStdString() +
               " or none (default: ARDENZA_RECORDS, else " +
               records::StoreLocation::defaultStoreText().toStdString() + ")")
        ->type_name("URL");
    // The transform replaces the text with the name as records keep it before the callback sees
    // it; a refused name fails the parse with the validator's message.
    app.add_option_function<std::string>(
           "--station", [&request](const std::string& station) { request.station = qtText(station); },
           "The station named in each record (default: the host name); with records, only this station's "
           "records")
        ->type_name("NAME")
        ->transform(nameOfRecords(Blanks::Kept));
    app.add_option_function<std::string>(
           "--operator", [&request](const std::string& name) { request.operatorName = qtText(name); },
           "The operator named in each record (default: the login name)")
        ->type_name("NAME")
        ->transform(nameOfRecords(Blanks::Kept));

    // Units sit behind unique_ptr so that each keeps its address while the vector grows: the
    // callbacks a unit declares capture it, as DoctorCommand's capture this.
    std::vector<std::pair<std::unique_ptr<CommandUnit>, const CLI::App*>> units;
    for (const CommandEntry& entry : commandTable()) {
        CLI::App* subcommand = app.add_subcommand(entry.name, entry.description);
        subcommand->footer(CommandFooter);
        std::unique_ptr<CommandUnit> unit = entry.make();
        unit->declareOptions(*subcommand);
        units.emplace_back(std::move(unit), subcommand);
    }

    ParsedCommandLine parsed;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        // app.exit writes help or version text to out and any failure message to err, and returns
        // 0 only for help and version; every other code becomes Usage. No command is set, so the
        // caller only prints.
        const int code = app.exit(error, out, err);
        parsed.output = QString::fromStdString(out.str());
        parsed.error = QString::fromStdString(err.str());
        parsed.exitCode = code == 0 ? ExitCode::Success : ExitCode::Usage;
        return parsed;
    }

    // Since exactly one subcommand is required, at most one unit is moved out; the others are
    // destroyed with units when parse returns.
    for (auto& [unit, subcommand] : units)
        if (subcommand->parsed())
            parsed.command = std::move(unit);
    parsed.common = request;
    return parsed;
}

} // namespace ardenza::cli
