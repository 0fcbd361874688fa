#pragma once

#include "board/BoardAddress.h"
#include "cli/ExitCode.h"
#include "registers/LineDefaults.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What ardenza-cli was asked to do, as the command line said it; names
// and values are checked later, against the catalogue.
namespace ardenza::cli {

enum class Command { Ports, Read, Get, Set, Apply, Diff, Doctor, Records, Board };

// The command's name on the command line: "ports", "read", ...
QString commandName(Command command);
enum class ReadFormat { Table, Json, Qcf };
enum class Verbosity { Quiet, Normal, Verbose };

enum class RecordsAction { List, Show, Summary, Sync, Void };

// The most records --limit asks for.
constexpr int MostListed = 1000000000;

// The options of records, records show, records summary and records sync, as
// given; the texts are read by the records command.
struct RecordsOptions {
    RecordsAction action = RecordsAction::List;
    std::optional<QString> since; // TIME
    std::optional<QString> until;
    std::optional<QString> unitId;
    std::optional<QString> status;
    std::optional<QString> profile; // SHA-256 or path
    std::optional<QString> runId;
    std::optional<int> limit;
    std::optional<QString> format; // table, csv, json
    QString recordId;              // show
    QStringList voidIds;           // void
    QString voidReason;
    bool includeTrial = false; // list, summary
    bool includeVoid = false;
    QString by = QStringLiteral("day"); // summary
};

struct Request {
    Command command = Command::Read;
    QStringList ports;                              // -p, in the order given
    qint32 lineSpeed = registers::FactoryLineSpeed; // with autoSpeed: the first speed tried
    bool autoSpeed = false;                         // -b auto: each job first finds the module's speed
    int timeoutMs = registers::ReplyTimeLimitMs;
    int retries = registers::DefaultRetries;
    bool json = false;
    QString trace; // empty: none; "-": standard error
    Verbosity verbosity = Verbosity::Normal;
    ReadFormat format = ReadFormat::Table;
    QString outputFile;      // read -o
    QStringList registers;   // get
    QStringList assignments; // set, apply --set: "REG=VALUE"
    QString profilePath;     // apply, diff
    bool all = false;
    bool noVerify = false;
    bool dryRun = false;
    bool loop = false;

    std::optional<QString> records;           // --records URL; nothing: ARDENZA_RECORDS or the default
    std::optional<QString> station;           // nothing: the host name; for records, a filter
    std::optional<QString> operatorName;      // nothing: the login name
    std::optional<QString> unitId;            // apply, set on one port
    bool scan = false;                        // apply --loop: unit ids from stdin
    bool trial = false;                       // apply, set: the records are of a trial run
    std::optional<board::BoardAddress> board; // apply --loop --board, board
    RecordsOptions recordsOptions;
};

struct ParsedCommandLine {
    std::optional<Request> request; // nothing: exit with exitCode after printing
    ExitCode exitCode = ExitCode::Success;
    QString output; // --help or --version text for stdout
    QString error;  // for stderr
};

class CommandLine {
public:
    static ParsedCommandLine parse(int argc, const char* const* argv);
};

} // namespace ardenza::cli
