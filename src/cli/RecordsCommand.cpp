/*
 * Implements the records command: it checks the parsed options, opens the chosen records store and
 * runs one of five actions on it. run first builds a Query with queryOf, which rejects bad option
 * combinations, settles the output form with formatOf and turns the filter texts into criteria
 * through a CriteriaParser. Only after that does it pick and open the store, so usage errors come
 * out before any store is touched. Each action reads or changes the store and then either hands
 * its bytes to deliver or prints through printOut and say, returning the exit code. declareOptions
 * fills request_.recordsOptions while CLI11 parses, and run reads it afterwards.
 */
#include "cli/RecordsCommand.h"

#include "cli/CommandOptions.h"
#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/RecordsSetup.h"
#include "records/model/ModuleRecord.h"
#include "records/model/RecordFormat.h"
#include "records/model/RecordSummary.h"
#include "records/query/CriteriaParser.h"
#include "records/spool/SpoolForwarding.h"
#include "records/store/RecordSchema.h"
#include "records/store/RecordStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace ardenza::cli {
namespace {

using records::RecordStore;

// The ids an ambiguous prefix of records show lists.
constexpr int ListedCandidates = 10;

// The form output takes, settled once by formatOf from --format and --json; Csv is accepted for
// the list only.
enum class Format { Table, Csv, Json };

// The parsed filter and grouping with the output form; every action receives one, though show,
// sync and void use only its format.
struct Query {
    records::RecordCriteria criteria;
    Format format = Format::Table;
};

// Prints the problem and yields the usage exit code; callers that return an Outcome return this
// code as its failure.
ExitCode usage(const QString& problem)
{
    printError(problem);
    return ExitCode::Usage;
}

// Handed to CriteriaParser so that it has the option text for each criterion when it words a
// problem.
QString optionOf(records::Criterion criterion)
{
    using records::Criterion;
    switch (criterion) {
    case Criterion::Since:
        return QStringLiteral("--since");
    case Criterion::Until:
        return QStringLiteral("--until");
    case Criterion::UnitId:
        return QStringLiteral("--unit");
    case Criterion::Station:
        return QStringLiteral("--station");
    case Criterion::Status:
        return QStringLiteral("--status");
    case Criterion::Profile:
        return QStringLiteral("--profile");
    case Criterion::RunId:
        return QStringLiteral("--run");
    case Criterion::Limit:
        return QStringLiteral("--limit");
    case Criterion::Before:
        return QStringLiteral("--before");
    case Criterion::Grouping:
        return QStringLiteral("--by");
    case Criterion::IncludeTrial:
        return QStringLiteral("--include-trial");
    case Criterion::IncludeVoid:
        return QStringLiteral("--include-void");
    }
    return {};
}

// The subcommand's name as typed, for the message that rejects filters given to show, sync or
// void.
QString actionName(RecordsAction action)
{
    switch (action) {
    case RecordsAction::List:
        return QStringLiteral("list");
    case RecordsAction::Show:
        return QStringLiteral("show");
    case RecordsAction::Summary:
        return QStringLiteral("summary");
    case RecordsAction::Sync:
        return QStringLiteral("sync");
    case RecordsAction::Void:
        return QStringLiteral("void");
    }
    return {};
}

// The options that choose records, by name, as given.
QStringList filtersGiven(const RecordsRequest& request)
{
    // Only options that narrow which records are chosen are noted; --by, --format and -o are left
    // out, so they never count as filters in the check in queryOf.
    const RecordsOptions& query = request.recordsOptions;
    QStringList given;
    // Appends the option name when its value was given, in the order of the calls below, which is
    // the order the rejection message lists them in.
    const auto note = [&given](bool present, const char* name) {
        if (present)
            given.append(QLatin1String(name));
    };
    note(query.since.has_value(), "--since");
    note(query.until.has_value(), "--until");
    note(query.unitId.has_value(), "--unit");
    // The station filter comes from the common --station option, not from recordsOptions.
    note(request.station.has_value(), "--station");
    note(query.status.has_value(), "--status");
    note(query.profile.has_value(), "--profile");
    note(query.runId.has_value(), "--run");
    note(query.limit.has_value(), "--limit");
    note(query.includeTrial, "--include-trial");
    note(query.includeVoid, "--include-void");
    return given;
}

Outcome<Format> formatOf(const RecordsRequest& request)
{
    const RecordsOptions& query = request.recordsOptions;
    // With no --format, --json means json and its absence means table; with --format, that text
    // stands and --json must agree with it.
    const QString named =
        query.format.value_or(request.json ? QStringLiteral("json") : QStringLiteral("table"));
    // For example --json --format csv fails here, while --json --format json passes.
    if (request.json && named != QLatin1String("json"))
        return usage(QStringLiteral("--json and --format %1 ask for two forms; give one").arg(named));
    // CSV is refused for every action but list.
    if (named == QLatin1String("csv") && query.action != RecordsAction::List)
        return usage(QStringLiteral("only the list of records comes as CSV; records show and records summary "
                                    "print a table or JSON"));
    // Any other text falls to Table; the --format check in declareOptions lets only table, csv and
    // json through.
    return named == QLatin1String("csv")    ? Format::Csv
           : named == QLatin1String("json") ? Format::Json
                                            : Format::Table;
}

// What the options say together, and the filter they make.
Outcome<Query> queryOf(const RecordsRequest& request)
{
    const RecordsOptions& given = request.recordsOptions;
    const QStringList filters = filtersGiven(request);
    // Sync and void print reports, not records, so -o is refused for them before any other check.
    if (given.action == RecordsAction::Sync && !request.recordsOptions.outputFile.isEmpty())
        return usage(QStringLiteral("records sync prints only what it forwarded; -o is for the records"));
    if (given.action == RecordsAction::Void && !request.recordsOptions.outputFile.isEmpty())
        return usage(QStringLiteral("records void prints only what it voided; -o is for the records"));
    // Only list and summary choose records; for example records show ID --since X fails with
    // "records show takes no --since".
    const bool chooses = given.action == RecordsAction::List || given.action == RecordsAction::Summary;
    if (!chooses && !filters.isEmpty())
        return usage(QStringLiteral("records %1 takes no %2")
                         .arg(actionName(given.action), filters.join(QLatin1String(", "))));
    // Summary rejects --limit even though filtersGiven counts it as a filter that passes the check
    // above.
    if (given.action == RecordsAction::Summary && given.limit)
        return usage(QStringLiteral("records summary counts every record the filters choose; --limit is for "
                                    "the list"));
    // The format is settled after the combination checks, so those errors come out first.
    const Outcome<Format> format = formatOf(request);
    if (!format)
        return format.failure();
    // One parser collects every criterion below; the loop stops at the first text it refuses and
    // reports parser.problem() for it.
    records::CriteriaParser parser(QTimeZone::systemTimeZone(), MostListed, optionOf);
    // A profile given as a SHA-256 stays as typed; any other text is taken as a path and replaced
    // by its recordedPath before parsing.
    const std::optional<QString> profile = given.profile && !records::isSha256(*given.profile)
                                               ? records::recordedPath(*given.profile)
                                               : given.profile;
    // The limit is already an int in range but goes back to text, since the parser takes each
    // criterion as text.
    const std::optional<QString> limit =
        given.limit ? std::optional(QString::number(*given.limit)) : std::nullopt;
    using records::Criterion;
    // Unset options are skipped; given.by always has a value, day by default, so a grouping is
    // parsed for every action, even though only summary uses it.
    for (const auto& [criterion, text] :
         {std::pair{Criterion::Since, given.since}, std::pair{Criterion::Until, given.until},
          std::pair{Criterion::UnitId, given.unitId}, std::pair{Criterion::Station, request.station},
          std::pair{Criterion::Status, given.status}, std::pair{Criterion::Profile, profile},
          std::pair{Criterion::RunId, given.runId}, std::pair{Criterion::Limit, limit},
          std::pair{Criterion::Grouping, std::optional(given.by)}})
        if (text && !parser.take(criterion, *text))
            return usage(parser.problem());
    Query query{.criteria = parser.criteria(), .format = *format};
    // The include flags are plain booleans with no text to parse, so they are set on the parsed
    // filter directly.
    query.criteria.filter.includeTrial = given.includeTrial;
    query.criteria.filter.includeVoid = given.includeVoid;
    return query;
}

// The JSON envelope for command, with the store's display text added under store; every JSON
// answer here starts from it.
QJsonObject document(const QString& command, const RecordStore& store)
{
    QJsonObject object = jsonEnvelope(command);
    object.insert(QStringLiteral("store"), store.location().displayText());
    return object;
}

// Prints the store's message and maps the failure to StoreRefused or Unavailable through
// storeExitCode.
ExitCode failed(const records::StoreError& error)
{
    printError(error.message);
    return storeExitCode(error);
}

// To -o FILE, else to stdout; a table on stdout only unless -q.
ExitCode deliver(const RecordsRequest& request, const QByteArray& bytes, Format format)
{
    // A table bound for stdout under -q is dropped and still counts as success; CSV and JSON, and
    // anything written to -o, are delivered at any verbosity.
    if (format == Format::Table && request.recordsOptions.outputFile.isEmpty() &&
        request.verbosity == Verbosity::Quiet)
        return ExitCode::Success;
    // writeOutput gets the -o path, empty when none was given; a write it reports as failed exits
    // DeviceFailed.
    return writeOutput(request.recordsOptions.outputFile, bytes) ? ExitCode::Success : ExitCode::DeviceFailed;
}

// Lists the records the filter chooses, as CSV, as a JSON object with them under records, or as an
// aligned table in local time.
ExitCode list(const RecordsRequest& request, RecordStore& store, const Query& query)
{
    records::StoreError error;
    // nullopt means the store failed and filled error; an empty list is a valid answer.
    const std::optional<QList<records::ModuleRecord>> found = store.list(query.criteria.filter, &error);
    if (!found)
        return failed(error);
    switch (query.format) {
    case Format::Csv:
        return deliver(request, records::listCsv(*found), query.format);
    case Format::Json: {
        QJsonObject object = document(QStringLiteral("records"), store);
        object.insert(QStringLiteral("records"), records::listJson(*found));
        return deliver(request, QJsonDocument(object).toJson(), query.format);
    }
    case Format::Table:
        // An empty table becomes a note through say and empty bytes; CSV and JSON go through
        // listCsv and listJson even for an empty list.
        if (found->isEmpty())
            say(request.verbosity,
                QStringLiteral("no records in %1 match").arg(store.location().displayText()));
        return deliver(request,
                       found->isEmpty()
                           ? QByteArray()
                           : alignedTable(records::listTable(*found, QTimeZone::systemTimeZone())).toUtf8(),
                       query.format);
    }
    // Reached only for a format value outside the enum.
    return ExitCode::Success;
}

// A prefix of an id as records lists them: hex digits and hyphens.
constexpr qsizetype WholeIdLength = 36; // without braces

// True for 1 to 36 characters drawn from hex digits and hyphens in either case; a braced whole id
// fails it, but recordIdOf takes whole ids before calling it.
bool isIdPrefix(const QString& text)
{
    static const QRegularExpression prefix(QStringLiteral("^[0-9a-fA-F-]{1,%1}$").arg(WholeIdLength));
    return prefix.match(text).hasMatch();
}

// The one record whose id is given or begins so; several are listed.
Outcome<QUuid> recordIdOf(const RecordsRequest& request, RecordStore& store)
{
    const QString& given = request.recordsOptions.recordId;
    // QUuid takes a text that only begins with an id, so the length must be an id's too.
    const QUuid whole = QUuid::fromString(given);
    // A whole id is accepted only at 36 characters, or 38 with braces; for example a full id with
    // one more hex digit parses under QUuid but is 37 long, and then fails isIdPrefix too.
    if (!whole.isNull() && (given.size() == WholeIdLength || given.size() == WholeIdLength + 2))
        return whole;
    if (!isIdPrefix(given))
        return usage(QStringLiteral("\"%1\" is no record id (a UUID, as records list it, or its beginning)")
                         .arg(given));
    records::StoreError error;
    // One more id than can be listed is asked for, so eleven coming back shows that more than ten
    // match without counting them all; the prefix is passed lowercased.
    const std::optional<QList<QUuid>> ids =
        store.recordIdsStartingWith(given.toLower(), ListedCandidates + 1, &error);
    if (!ids)
        return failed(error);
    // No match is missing input, not bad usage.
    if (ids->isEmpty()) {
        printError(QStringLiteral("no record in %1 has an id beginning with %2")
                       .arg(store.location().displayText(), given));
        return ExitCode::NoInput;
    }
    // Exactly one match resolves the prefix to that whole id.
    if (ids->size() == 1)
        return ids->first();
    QStringList candidates;
    // At most ten ids are printed, without braces.
    for (const QUuid& id : ids->first(std::min(ids->size(), qsizetype(ListedCandidates))))
        candidates.append(id.toString(QUuid::WithoutBraces));
    // For example prefix 3f with four matches gives "3f begins the ids of 4 records: ..."; with
    // eleven back it says "more than 10" and ends the list with ", ...".
    printError(QStringLiteral("%1 begins the ids of %2 records: %3%4; give more of the id")
                   .arg(given,
                        ids->size() > ListedCandidates ? QStringLiteral("more than %1").arg(ListedCandidates)
                                                       : QString::number(ids->size()),
                        candidates.join(QLatin1String(", ")),
                        ids->size() > ListedCandidates ? QStringLiteral(", ...") : QString()));
    return ExitCode::Usage;
}

// Prints one record after resolving a prefix: as JSON under record, or as its fields table, a
// blank line and its registers table.
ExitCode show(const RecordsRequest& request, RecordStore& store, const Query& query)
{
    const Outcome<QUuid> id = recordIdOf(request, store);
    if (!id)
        return id.failure();
    records::StoreError error;
    const std::optional<records::ModuleRecord> record = store.record(*id, &error);
    // store.record gives nullopt both when it fails and when no record has the id; only a failure
    // fills error.message, which tells the two apart.
    if (!record && !error.message.isEmpty())
        return failed(error);
    if (!record) {
        printError(QStringLiteral("no record in %1 has the id %2")
                       .arg(store.location().displayText(), request.recordsOptions.recordId));
        return ExitCode::NoInput;
    }
    if (query.format == Format::Json) {
        QJsonObject object = document(QStringLiteral("records show"), store);
        object.insert(QStringLiteral("record"), records::recordJson(*record));
        return deliver(request, QJsonDocument(object).toJson(), query.format);
    }
    return deliver(request,
                   (alignedTable(records::recordFields(*record, QTimeZone::systemTimeZone())) +
                    QLatin1Char('\n') + alignedTable(records::registerTable(*record)))
                       .toUtf8(),
                   query.format);
}

// Counts the filtered records per group of the parsed grouping, in the system time zone.
ExitCode summary(const RecordsRequest& request, RecordStore& store, const Query& query)
{
    const records::SummaryGrouping grouping = query.criteria.grouping;
    records::StoreError error;
    const std::optional<QList<records::SummaryRow>> summary =
        store.summary(query.criteria.filter, grouping, QTimeZone::systemTimeZone(), &error);
    if (!summary)
        return failed(error);
    const QList<records::SummaryRow>& rows = *summary;
    // JSON names the grouping under by and holds the rows under groups, an empty array when
    // nothing matches.
    if (query.format == Format::Json) {
        QJsonObject object = document(QStringLiteral("records summary"), store);
        object.insert(QStringLiteral("by"), records::groupingName(grouping));
        object.insert(QStringLiteral("groups"), records::summaryJson(rows));
        return deliver(request, QJsonDocument(object).toJson(), query.format);
    }
    // As in list, an empty table becomes a note and no bytes.
    if (rows.isEmpty())
        say(request.verbosity, QStringLiteral("no records in %1 match").arg(store.location().displayText()));
    return deliver(
        request, rows.isEmpty() ? QByteArray() : alignedTable(records::summaryTable(rows, grouping)).toUtf8(),
        query.format);
}

// Every id is voided, or none: one the store does not have stops them all.
ExitCode voidRecords(const RecordsRequest& request, RecordStore& store, const Query& query)
{
    // Void ids must be whole UUIDs, not prefixes; all are parsed before the store is touched, so
    // one bad text stops the command with nothing voided.
    const RecordsOptions& given = request.recordsOptions;
    QList<QUuid> ids;
    for (const QString& text : given.voidIds) {
        ids.append(QUuid::fromString(text));
        if (ids.last().isNull())
            return usage(QStringLiteral("\"%1\" is no record id (a UUID, as records list it)").arg(text));
    }
    // One mark serves every id: the login name, the time now in milliseconds since the epoch, and
    // the reason.
    const records::VoidMark mark{
        .by = loginName(), .atMs = QDateTime::currentMSecsSinceEpoch(), .reason = given.voidReason};
    records::StoreError error;
    // outcomes is read by index below, one entry per id in the order of ids.
    const std::optional<QList<records::VoidOutcome>> outcomes = store.voidRecords(ids, mark, &error);
    if (!outcomes)
        return failed(error);
    QStringList missing;
    QJsonArray voided;
    QJsonArray voidBefore;
    // Sorts each id into missing, newly voided or void before, using the store's text form of the
    // id.
    for (qsizetype n = 0; n < ids.size(); ++n) {
        const QString id = records::schema::idText(ids.at(n));
        switch (outcomes->at(n)) {
        case records::VoidOutcome::Missing:
            missing.append(id);
            break;
        case records::VoidOutcome::Voided:
            voided.append(id);
            break;
        case records::VoidOutcome::AlreadyVoid:
            voidBefore.append(id);
            break;
        }
    }
    // Any missing id fails the command with NoInput and names every missing id.
    if (!missing.isEmpty()) {
        printError(QStringLiteral("no record in %1 has the id %2; none was voided")
                       .arg(store.location().displayText(), missing.join(QLatin1String(", "))));
        return ExitCode::NoInput;
    }
    // JSON goes straight to stdout through printOut rather than deliver, since queryOf refuses -o
    // for void.
    if (query.format == Format::Json) {
        QJsonObject object = document(QStringLiteral("records void"), store);
        object.insert(QStringLiteral("by"), mark.by);
        object.insert(QStringLiteral("reason"), mark.reason);
        object.insert(QStringLiteral("voided"), voided);
        object.insert(QStringLiteral("void_before"), voidBefore);
        printOut(QJsonDocument(object).toJson());
        return ExitCode::Success;
    }
    // The text form is only notes through say, one per id.
    for (const QJsonValue& id : voided)
        say(request.verbosity, QStringLiteral("voided record %1 (by %2)").arg(id.toString(), mark.by));
    for (const QJsonValue& id : voidBefore)
        say(request.verbosity,
            QStringLiteral("record %1 was void before; its first void stands (records show %1)")
                .arg(id.toString()));
    return ExitCode::Success;
}

// Forwards the records waiting in this store's spool into it, reports how many went and how many
// remain, and exits Unavailable on any problem.
ExitCode sync(const RecordsRequest& request, RecordStore& store, const Query& query)
{
    // The spool is a second store whose location is derived from the main store's.
    RecordStore spool(records::StoreLocation::spoolFor(store.location()));
    const records::ForwardReport report = records::forwardSpool(spool, store);
    const QString spoolPath = spool.location().path;
    const std::optional<records::SalvageReport>& salvage = report.salvage;
    // setAside holds only when a salvage ran and reported no problem; only then are its recovered
    // count and set-aside path shown.
    const bool setAside = salvage && salvage->problem.isEmpty();
    // The report is printed whether or not forwarding succeeded; the exit code is decided after
    // it.
    if (query.format == Format::Json) {
        QJsonObject object = document(QStringLiteral("records sync"), store);
        object.insert(QStringLiteral("spool"), spoolPath);
        object.insert(QStringLiteral("forwarded"), report.forwarded);
        object.insert(QStringLiteral("remaining"), report.remaining);
        object.insert(QStringLiteral("problem"), report.problem);
        object.insert(QStringLiteral("recovered"), setAside ? QJsonValue(salvage->recovered) : QJsonValue());
        object.insert(QStringLiteral("set_aside"),
                      setAside ? QJsonValue(salvage->setAsidePath) : QJsonValue());
        printOut(QJsonDocument(object).toJson());
    } else {
        if (setAside)
            say(request.verbosity, salvage->text(spoolPath));
        say(request.verbosity, QStringLiteral("forwarded %1 records from the spool %2 to %3")
                                   .arg(report.forwarded)
                                   .arg(spoolPath, store.location().displayText()));
    }
    if (report.problem.isEmpty())
        return ExitCode::Success;
    // When a salvage ran but had a problem, report.problem is printed as it stands; otherwise it
    // follows the count still waiting in the spool.
    if (salvage && !setAside)
        printError(report.problem);
    else
        printError(QStringLiteral("%1 records still wait in the spool %2: %3")
                       .arg(report.remaining)
                       .arg(spoolPath, report.problem));
    return ExitCode::Unavailable;
}

} // namespace

ExitCode RecordsCommand::run(const CommonOptions& common)
{
    // Assigns only the CommonOptions part of request_, keeping the recordsOptions that parsing
    // filled in.
    static_cast<CommonOptions&>(request_) = common;
    const RecordsRequest& request = request_;
    // The query is built before the store is chosen, so usage errors never open or create a store.
    const Outcome<Query> query = queryOf(request);
    if (!query)
        return query.failure();
    const Outcome<records::StoreLocation> location = chosenStore(request);
    if (!location)
        return location.failure();
    // A store of kind None has nothing to read, so asking for records from it is bad usage.
    if (location->kind == records::StoreKind::None)
        return usage(QStringLiteral("--records none keeps no records: name a store with --records URL or "
                                    "ARDENZA_RECORDS"));
    // Reading a store that is not there would make an empty one, and a path
    // typed wrong would look like a line without records.
    if (location->kind == records::StoreKind::Sqlite &&
        request.recordsOptions.action != RecordsAction::Sync && !QFileInfo::exists(location->path)) {
        printError(QStringLiteral("the records store %1 does not exist; nothing was made there")
                       .arg(location->displayText()));
        return ExitCode::NoInput;
    }
    RecordStore store(*location);
    records::StoreError error;
    if (!store.open(&error))
        return failed(error);
    // Each action gets the opened store and the same query; the final return is reached only for
    // an action outside the enum.
    switch (request.recordsOptions.action) {
    case RecordsAction::List:
        return list(request, store, *query);
    case RecordsAction::Show:
        return show(request, store, *query);
    case RecordsAction::Summary:
        return summary(request, store, *query);
    case RecordsAction::Sync:
        return sync(request, store, *query);
    case RecordsAction::Void:
        return voidRecords(request, store, *query);
    }
    return ExitCode::Success;
}

void RecordsCommand::declareOptions(CLI::App& records)
{
    // Every callback writes into request_.recordsOptions, a member of this command, so the
    // captured references stay valid until run reads them.
    RecordsOptions& query = request_.recordsOptions;
    // Makes a CLI11 callback that converts the option's text to QString and stores it in the given
    // optional field.
    const auto text = [](std::optional<QString>& field) {
        return [&field](const std::string& value) { field = qtText(value); };
    };
    // Zero or one subcommand; with none, the action stays List.
    records.require_subcommand(0, 1);
    records
        .add_option_function<std::string>("--since", text(query.since), "Records that began at TIME or later")
        ->type_name("TIME");
    records.add_option_function<std::string>("--until", text(query.until), "Records that began before TIME")
        ->type_name("TIME");
    records.add_option_function<std::string>("--unit", text(query.unitId), "Records of this unit id")
        ->type_name("ID");
    records.add_option_function<std::string>("--status", text(query.status), orList(records::statusNames()))
        ->type_name("STATUS")
        ->check(CLI::IsMember(stdTexts(records::statusNames())));
    records
        .add_option_function<std::string>(
            "--profile", text(query.profile),
            "Records made with this profile: its SHA-256, or its path as recorded (resolved)")
        ->type_name("SHA256|PATH");
    records
        .add_option_function<std::string>("--run", text(query.runId),
                                          "The records of one run (one invocation)")
        ->type_name("ID");
    // --limit takes 1 to MostListed; the empty validator description keeps the range text out of
    // the help.
    records
        .add_option_function<int>(
            "--limit", [&query](int limit) { query.limit = limit; }, "The newest N only")
        ->type_name("N")
        ->check(CLI::Range(1, MostListed).description(""));
    records
        .add_option_function<std::string>(
            "-o,--output", [&query](const std::string& file) { query.outputFile = qtText(file); },
            "Write to this file instead of stdout (records, records show, records summary)")
        ->type_name("FILE");
    records
        .add_option_function<std::string>(
            "--format", text(query.format),
            "table (local times), csv (RFC 4180, UTC ISO 8601 times) or json (UTC)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    // Flags write their bools directly rather than through a callback.
    records.add_flag("--include-trial", query.includeTrial,
                     "Trial runs' records too, which lists and summaries leave out");
    records.add_flag("--include-void", query.includeVoid,
                     "Void records too, which lists and summaries leave out");

    CLI::App* show = records.add_subcommand(
        "show", "records show ID [--format table|json]: one record with its registers and its profile's path "
                "and SHA-256; ID may be the beginning of one record's id");
    show->add_option_function<std::string>(
            "ID", [&query](const std::string& id) { query.recordId = qtText(id); },
            "The record's id, or enough of its beginning to name one record")
        ->type_name("")
        ->required();
    // A subcommand's callback runs only when that subcommand was given, setting the action that
    // run switches on.
    show->callback([&query] { query.action = RecordsAction::Show; });
    const QStringList groupings = records::groupingNames();
    CLI::App* summary = records.add_subcommand(
        "summary", "records summary [--by " + groupings.join(QLatin1Char('|')).toStdString() +
                       "] [filters] [--format table|json]: per group (default day, local time) the units, "
                       "passed, failed, first-pass yield (units that passed at their first record), median "
                       "and slowest time");
    // --by is declared on summary only, but query.by defaults to day, so queryOf always has a
    // grouping text.
    summary
        ->add_option_function<std::string>(
            "--by", [&query](const std::string& by) { query.by = qtText(by); },
            orList(groupings) + " (default day)")
        ->type_name("GROUP")
        ->check(CLI::IsMember(stdTexts(groupings)));
    summary->callback([&query] { query.action = RecordsAction::Summary; });
    CLI::App* voiding = records.add_subcommand(
        "void", "records void ID... --reason TEXT: set stored records aside, keeping them, with who (the OS "
                "user), when and why; they count in no summary and make no later record a retest");
    voiding
        ->add_option_function<std::vector<std::string>>(
            "ID", [&query](const std::vector<std::string>& ids) { query.voidIds = qtTexts(ids); },
            "The records' ids")
        ->type_name("")
        ->required();
    // --reason is required and passes through nameOfRecords with blanks trimmed before its
    // callback stores it.
    voiding
        ->add_option_function<std::string>(
            "--reason", [&query](const std::string& reason) { query.voidReason = qtText(reason); },
            "Why they are void, kept with them")
        ->type_name("TEXT")
        ->required()
        ->transform(nameOfRecords(Blanks::Trimmed));
    voiding->callback([&query] { query.action = RecordsAction::Void; });
    // sync has no options of its own; its callback only sets the action.
    records
        .add_subcommand("sync", "records sync: forward the records that wait in the spool to the store now")
        ->callback([&query] { query.action = RecordsAction::Sync; });
}

} // namespace ardenza::cli
