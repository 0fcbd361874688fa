#pragma once

#include "cli/ExitCode.h"
#include "registers/LineDefaults.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace CLI {
class App;
}

// What ardenza-cli was asked to do, as the command line said it; names
// and values are checked later, against the catalogue.
namespace ardenza::cli {

enum class Command { Ports, Read, Get, Set, Apply, Diff, Doctor, Records, Board };

// The command's name on the command line: "ports", "read", ...
QString commandName(Command command);
enum class Verbosity { Quiet, Normal, Verbose };

// The options every command takes, before or after its name.
struct CommonOptions {
    QStringList ports;                              // -p, in the order given
    qint32 lineSpeed = registers::FactoryLineSpeed; // with autoSpeed: the first speed tried
    bool autoSpeed = false;                         // -b auto: each job first finds the module's speed
    int timeoutMs = registers::ReplyTimeLimitMs;
    int retries = registers::DefaultRetries;
    bool json = false;
    QString trace; // empty: none; "-": standard error
    Verbosity verbosity = Verbosity::Normal;
    std::optional<QString> records;      // --records URL; nothing: ARDENZA_RECORDS or the default
    std::optional<QString> station;      // nothing: the host name; for records, a filter
    std::optional<QString> operatorName; // nothing: the login name
};

// One command of ardenza-cli: its own options, declared on its CLI11
// subcommand and kept in it; its checks and its run.
class CommandUnit {
public:
    virtual ~CommandUnit() = default;
    virtual void declareOptions(CLI::App& command) = 0;
    virtual ExitCode run(const CommonOptions& common) = 0;
};

struct ParsedCommandLine {
    std::unique_ptr<CommandUnit> command; // with its options; nothing: exit with exitCode after printing
    CommonOptions common;
    ExitCode exitCode = ExitCode::Success;
    QString output; // --help or --version text for stdout
    QString error;  // for stderr
};

class CommandLine {
public:
    static ParsedCommandLine parse(int argc, const char* const* argv);
};

} // namespace ardenza::cli
