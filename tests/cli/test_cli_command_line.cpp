// What ardenza-cli makes of its command line, in this process: the request
// it parses, every usage error with its exit code and whole message, --help
// and --version.
#include "CliInProcess.h"
#include "ardenza/Version.h"
#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/GetCommand.h"
#include "cli/ReadCommand.h"

#include <typeinfo>

using namespace ardenza::testing;
using ardenza::cli::Command;
using ardenza::cli::CommandLine;
using ardenza::cli::ParsedCommandLine;

namespace {

// Turns the list into the count-and-values pair that CommandLine::parse takes through
// ProgramArguments. A test can then look at the parsed request without running any command. The
// ProgramArguments object lives until parse has returned.
ParsedCommandLine parsed(const QStringList& arguments)
{
    const ProgramArguments argv(arguments);
    return CommandLine::parse(argv.count(), argv.values());
}

// What CLI11's refusals end with.
constexpr const char* MoreInformation = "Run with --help or --help-all for more information.\n";

} // namespace

// Each private slot is one QtTest case. A slot ending in _data supplies the rows for the slot of
// the same name, which reads them with QFETCH, once per row.
class CliCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_fillsTheCommonOptions();
    void parse_globalOptionsAfterTheCommand();
    void parse_givesTheCommandsUnit();
    void usageError_data();
    void usageError();
    void version();
    void help_ofEveryCommand_data();
    void help_ofEveryCommand();
};

// Repeated -p collects every port in the order given. "-b auto" turns on the speed search.
// --retries 0 sits at the bottom of the 0 to 100 range that usageError_data checks. A station name
// with a space is kept whole. An empty output and error, with exit code Success, mean the parse
// went through.
void CliCommandLineTest::parse_fillsTheCommonOptions()
{
    // The global options come first here and "get" takes two registers.
    // parse_globalOptionsAfterTheCommand covers the other order.
    const ParsedCommandLine line =
        parsed({"-p", "COM3", "-p", "/dev/ttyUSB1", "-b", "auto", "--timeout", "50", "--retries", "0", "-q",
                "--station", "line 2", "get", "mtu", "power"});
    QVERIFY(dynamic_cast<const ardenza::cli::GetCommand*>(line.command.get()));
    QCOMPARE(line.exitCode, ardenza::cli::ExitCode::Success);
    QCOMPARE(line.output, QString());
    QCOMPARE(line.error, QString());
    const ardenza::cli::CommonOptions& common = line.common;
    QCOMPARE(common.ports, QStringList({"COM3", "/dev/ttyUSB1"}));
    QVERIFY(common.autoSpeed);
    // With -b auto, lineSpeed still holds a value: the first speed of registers::speedSearchOrder.
    QCOMPARE(common.lineSpeed, ardenza::registers::speedSearchOrder.front());
    QCOMPARE(common.timeoutMs, 50);
    QCOMPARE(common.retries, 0);
    QCOMPARE(common.verbosity, ardenza::cli::Verbosity::Quiet);
    QCOMPARE(common.station, std::optional<QString>("line 2"));
}

// Global options are accepted after the command name and its own --format. A numeric -b both sets
// lineSpeed and leaves autoSpeed off.
void CliCommandLineTest::parse_globalOptionsAfterTheCommand()
{
    const ParsedCommandLine line =
        parsed({"read", "--format", "qcf", "-p", "COM1", "-b", "19200", "-o", "x"});
    QVERIFY(dynamic_cast<const ardenza::cli::ReadCommand*>(line.command.get()));
    QCOMPARE(line.common.ports, QStringList({"COM1"}));
    QCOMPARE(line.common.lineSpeed, 19200);
    QVERIFY(!line.common.autoSpeed);
}

// Each command's unit, as the table names them.
void CliCommandLineTest::parse_givesTheCommandsUnit()
{
    // Commands that refuse to parse without a positional argument get one here. QMap::value gives
    // an empty list for every other name, so those commands are parsed bare.
    const QMap<QString, QStringList> argumentsOf{
        {"get", {"mtu"}}, {"set", {"mtu=1"}}, {"apply", {"p"}}, {"diff", {"p"}}, {"board", {"0"}}};
    // Every entry of the command table is parsed by its own name. A fresh command from
    // entry.make() then serves as the reference for the type.
    for (const ardenza::cli::CommandEntry& entry : ardenza::cli::commandTable()) {
        const ParsedCommandLine line = parsed(QStringList{entry.name} + argumentsOf.value(entry.name));
        // This check comes first because the typeid below dereferences the command.
        QVERIFY2(line.command, entry.name);
        // typeid of a dereferenced polymorphic object yields its dynamic type. The comparison
        // therefore proves that parse built the command class the table makes, not just some
        // Command.
        QCOMPARE(typeid(*line.command), typeid(*entry.make()));
    }
}

// Each row gives the argument list, the exact message after the program's prefix, and whether
// CLI11's pointer at --help follows it.
void CliCommandLineTest::usageError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // after "ardenza-cli: "
    QTest::addColumn<bool>("pointsAtHelp");
    // clang-format off
    QTest::newRow("nothing") << QStringList{} << "A subcommand is required" << true;
    QTest::newRow("no such command") << QStringList{"bogus"} << "A subcommand is required" << true;
    QTest::newRow("unknown option") << QStringList{"read", "--bogus", "-p", "x"} << "The following argument was not expected: --bogus" << true;
    QTest::newRow("argument too many") << QStringList{"ports", "extra"} << "The following argument was not expected: extra" << true;
    QTest::newRow("doctor of two ports") << QStringList{"doctor", "a", "b"} << "The following argument was not expected: b" << true;
    // The message lists every accepted -b value, "auto" included, in the order CLI11 prints them.
    QTest::newRow("speed no module has") << QStringList{"-b", "1234", "read", "-p", "x"} << "--baud: 1234 not in {2400,9600,19200,38400,57600,115200,10400,31250,auto}" << true;
    QTest::newRow("time limit 0") << QStringList{"--timeout", "0", "read", "-p", "x"} << "--timeout: Value 0 not in range 1 to 60000" << true;
    QTest::newRow("retries too many") << QStringList{"--retries", "101", "read", "-p", "x"} << "--retries: Value 101 not in range 0 to 100" << true;
    QTest::newRow("quiet and verbose") << QStringList{"-q", "-v", "ports"} << "--quiet excludes --verbose" << true;
    QTest::newRow("get without REG") << QStringList{"get", "-p", "x"} << "REG is required" << true;
    QTest::newRow("set without REG=VALUE") << QStringList{"set", "-p", "x"} << "REG=VALUE is required" << true;
    QTest::newRow("apply without PROFILE") << QStringList{"apply", "-p", "x"} << "PROFILE is required" << true;
    QTest::newRow("diff without PROFILE") << QStringList{"diff", "-p", "x"} << "PROFILE is required" << true;
    QTest::newRow("loop and dry run") << QStringList{"apply", "p.qcf", "--loop", "--dry-run"} << "--dry-run excludes --loop" << true;
    QTest::newRow("scan without loop") << QStringList{"apply", "p.qcf", "--scan", "-p", "x"} << "--scan requires --loop" << true;
    QTest::newRow("board without loop") << QStringList{"apply", "p.qcf", "--board", "80", "-p", "x"} << "--board requires --loop" << true;
    QTest::newRow("board without address") << QStringList{"board"} << "ADDRESS is required" << true;
    QTest::newRow("board on a host name") << QStringList{"board", "1.2.3.4.5:80"} << "ADDRESS: '1.2.3.4.5:80' is not [ADDRESS:]PORT: '1.2.3.4.5' is not an IP address (give one such as 127.0.0.1, 0.0.0.0 or [::1], not a host name)" << true;
    QTest::newRow("board port too high") << QStringList{"board", "70000"} << "ADDRESS: '70000' is not [ADDRESS:]PORT: the port must be a number from 0 to 65535, not '70000'" << true;
    QTest::newRow("read format") << QStringList{"read", "--format", "xml", "-p", "x"} << "--format: xml not in {table,json,qcf}" << true;
    QTest::newRow("records format") << QStringList{"records", "--format", "xml"} << "--format: xml not in {table,csv,json}" << true;
    QTest::newRow("records limit") << QStringList{"records", "--limit", "x"} << "--limit: Value x not in range 1 to 1000000000" << true;
    QTest::newRow("summary by week") << QStringList{"records", "summary", "--by", "week"} << "--by: week not in {hour,day,station,slot,profile}" << true;
    // Put before "summary", --by and its value are left over for the records command, and CLI11
    // reports both of them.
    QTest::newRow("summary's option before it") << QStringList{"records", "--by", "week", "summary"} << "The following arguments were not expected: week --by" << true;
    QTest::newRow("show without id") << QStringList{"records", "show"} << "ID is required" << true;
    QTest::newRow("void without id") << QStringList{"records", "void"} << "ID is required" << true;
    QTest::newRow("sync with an argument") << QStringList{"records", "sync", "extra"} << "The following argument was not expected: extra" << true;
    QTest::newRow("blank station") << QStringList{"--station", " ", "ports"} << "--station: may not be empty" << true;
    // The literal is split in two because a \x escape takes every hex digit that follows it.
    // Written as "a\x01b", it would read as the single escape \x01b, not as 0x01 followed by 'b'.
    QTest::newRow("operator with a control character") << QStringList{"--operator", "a\x01" "b", "ports"} << "--operator: may not hold control characters such as a line end or a tab" << true;
    QTest::newRow("blank unit") << QStringList{"set", "mtu=1", "--unit", " ", "-p", "x"} << "--unit: may not be empty" << true;
    // What only the options together say, checked after CLI11.
    QTest::newRow("no port") << QStringList{"read"} << "read needs a port: -p PORT" << false;
    // --json does not turn a usage error into JSON; the message still goes to stderr as plain
    // text.
    QTest::newRow("no port, in JSON") << QStringList{"--json", "set", "mtu=1"} << "set needs a port: -p PORT" << false;
    QTest::newRow("qcf of two ports") << QStringList{"read", "--format", "qcf", "-p", "a", "-p", "b"} << "read --format qcf reads one port, not 2" << false;
    QTest::newRow("loop without verifying") << QStringList{"apply", "p.qcf", "--loop", "--no-verify", "-p", "x"} << "--loop verifies every module; leave out --no-verify" << false;
    QTest::newRow("loop of one unit") << QStringList{"apply", "p.qcf", "--loop", "--unit", "A", "-p", "x"} << "--unit names one module, and --loop works on one after another: scan each module's id with --scan" << false;
    QTest::newRow("unit on two ports") << QStringList{"set", "mtu=1", "--unit", "A", "-p", "a", "-p", "b"} << "--unit names the module on one port, not on 2" << false;
    // clang-format on
}

// Runs the whole program in this process and requires exit code 64 with nothing on stdout. Stderr
// must match exactly. For the "nothing" row that is "ardenza-cli: A subcommand is required\n"
// followed by the MoreInformation line.
void CliCommandLineTest::usageError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, pointsAtHelp);
    const CliResult result = runInProcess(arguments);
    QVERIFY2(result.exitCode == 64, qPrintable(result.describe()));
    QCOMPARE(result.out, QByteArray());
    // When pointsAtHelp is false, the empty literal is appended, so the message must end right
    // after its line end.
    QCOMPARE(result.err, "ardenza-cli: " + message.toUtf8() + '\n' + (pointsAtHelp ? MoreInformation : ""));
}

void CliCommandLineTest::version()
{
    const CliResult result = runInProcess({"--version"});
    QCOMPARE(result.exitCode, 0);
    // ARDENZA_VERSION has to be a string literal for this adjacent-literal concatenation to
    // compile.
    QCOMPARE(result.out, QByteArray("ardenza-cli " ARDENZA_VERSION "\n"));
    QCOMPARE(result.err, QByteArray());
}

// Each command's --help: its description, its usage line, and nothing on stderr.
void CliCommandLineTest::help_ofEveryCommand_data()
{
    // One row per command table entry, named after the command, so adding a command to the table
    // adds a case here.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    for (const ardenza::cli::CommandEntry& entry : ardenza::cli::commandTable())
        QTest::newRow(entry.name) << entry.name << entry.description;
}

void CliCommandLineTest::help_ofEveryCommand()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    // The long and the short help option are checked alike.
    for (const QStringList& arguments : {QStringList{name, "--help"}, QStringList{name, "-h"}}) {
        const CliResult result = runInProcess(arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        // The output has to begin with the table's description and then the usage line. The
        // trailing space after the name requires the usage line to go on past the command name. On
        // failure, the whole output is printed.
        QVERIFY2(result.out.startsWith(description.toUtf8() + "\nUsage: ardenza-cli " + name.toUtf8() + " "),
                 result.out.constData());
    }
}

// QTEST_GUILESS_MAIN runs the cases under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CliCommandLineTest)
#include "test_cli_command_line.moc"
