#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QString>
#include <QStringList>

#include <optional>

// records, records show ID, records summary, records sync and records void:
// the records store read as tables, CSV or JSON, the spool forwarded on
// demand, records set aside.
namespace ardenza::cli {

enum class RecordsAction { List, Show, Summary, Sync, Void };

// The most records --limit asks for.
constexpr int MostListed = 1000000000;

// The options of records and its own commands, as given; the texts are read
// when the command runs.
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
    QString outputFile;            // -o
    QString recordId;              // show
    QStringList voidIds;           // void
    QString voidReason;
    bool includeTrial = false; // list, summary
    bool includeVoid = false;
    QString by = QStringLiteral("day"); // summary
};

// What a records command runs with.
struct RecordsRequest : CommonOptions {
    RecordsOptions recordsOptions;
};

class RecordsCommand : public CommandUnit {
public:
    // The filters, --format, -o, and records show, summary, sync and void with theirs.
    void declareOptions(CLI::App& records) override;
    ExitCode run(const CommonOptions& common) override;

private:
    RecordsRequest request_;
};

} // namespace ardenza::cli
