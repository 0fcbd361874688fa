/*
 * Keeps module records in a SQLite file or a PostgreSQL database through one named Qt SQL
 * connection per store. open connects, then reads the stored schema version before anything is
 * written, and either makes the tables, upgrades them in place step by step, or leaves a newer
 * store as it is. The public operations run their work through attempt, which opens on demand and,
 * for a connection that was ready, retries once on a fresh one; writes run inside transact, and
 * table changes inside changeTables. Each statement goes through exec or execBound, which restart
 * the statement time limit, and each failure becomes a StoreError through fail.
 */
#include "records/store/RecordStore.h"

#include "records/connection/StoreConnection.h"
#include "records/store/RecordSchema.h"
#include "records/store/SchemaSteps.h"
#include "records/store/StatementText.h"
#include "records/store/SummaryStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <climits>

namespace ardenza::records {
namespace {

// Numbers the Qt connection names, so that two stores in one process never share a connection;
// atomic, so stores made on different threads still get distinct numbers.
std::atomic<int> connectionCount{0};

// SQLITE_CORRUPT and SQLITE_NOTADB, extended codes included: the file is
// no SQLite database, or no longer a whole one.
bool isNotADatabase(const QSqlError& error)
{
    // The native code is text; a code that is not a number (as a PostgreSQL SQLSTATE is) gives
    // false. The low byte is the primary code, so an extended code such as 267 gives 267 & 0xff =
    // 11.
    bool number = false;
    const int primary = error.nativeErrorCode().toInt(&number) & 0xff;
    return number && (primary == 11 || primary == 26);
}

// An empty pattern means the dialect tells no refused login apart; otherwise the server's reason
// is matched as a regular expression.
bool isRefusedLogin(const SqlDialect& dialect, const QString& reason)
{
    return !dialect.refusedLoginPattern.isEmpty() &&
           QRegularExpression(dialect.refusedLoginPattern).match(reason).hasMatch();
}

// The driver's own text is preferred over Qt's combined text, and is folded onto one line for the
// messages that fail builds.
QString reasonOf(const QSqlError& error)
{
    return (error.databaseText().isEmpty() ? error.text() : error.databaseText()).simplified();
}

} // namespace

// No connection is made here; the dialect follows the location's kind, and the counter gives each
// store its own connection name.
RecordStore::RecordStore(StoreLocation location)
    : location_(std::move(location)), dialect_(dialectOf(location_.kind)),
      connectionName_(QStringLiteral("ardenza-records-%1").arg(++connectionCount))
{
}

// Closes first, so the named connection is closed before Qt drops it.
RecordStore::~RecordStore()
{
    close();
    QSqlDatabase::removeDatabase(connectionName_);
}

// false: the handle is given as it is, not opened; every query of this store goes through this
// named connection.
QSqlDatabase RecordStore::database() const
{
    return QSqlDatabase::database(connectionName_, false);
}

// The connection may not exist yet when connect failed early. Clearing ready_ makes the next open
// connect and check the schema again.
void RecordStore::close()
{
    if (QSqlDatabase::contains(connectionName_))
        database().close();
    ready_ = false;
    preparedOnServer_.clear(); // gone with the connection
}

// Nothing is done while ready. A failure in either step closes the connection, so a half-checked
// connection is never kept.
bool RecordStore::open(StoreError* error)
{
    if (ready_)
        return true;
    if (!connect(error) || !checkSchema(error)) {
        close();
        return false;
    }
    ready_ = true;
    return true;
}

bool RecordStore::connect(StoreError* error)
{
    // SQLite would take an empty name for a database in memory.
    if (location_.kind == StoreKind::None)
        return fail(StoreFailure::Refused, QStringLiteral("keeps no records"), error);
    // A missing driver is Unavailable rather than Refused: installing the named package would let
    // the same location open.
    if (!QSqlDatabase::isDriverAvailable(dialect_.driver))
        return fail(
            StoreFailure::Unavailable,
            QStringLiteral("cannot be opened: the Qt SQL driver %1 is not installed (Debian package %2)")
                .arg(dialect_.driver, dialect_.driverPackage),
            error);
    // After a close the named connection is reused rather than added again under the same name.
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? database()
                          : QSqlDatabase::addDatabase(dialect_.driver, connectionName_);
    if (location_.kind == StoreKind::Sqlite) {
        // SQLite would block for ever on a FIFO and cannot keep a folder.
        const QFileInfo file(location_.path);
        // A folder, FIFO or other non-file at the path is refused untouched; a path that does not
        // exist yet becomes a new database file.
        if (file.exists() && !file.isFile())
            return fail(StoreFailure::Refused, QStringLiteral("is not a regular file; it was left as it is"),
                        error);
        // mkpath also succeeds when the folder exists already.
        if (location_.makeFolder && !QDir().mkpath(file.absolutePath()))
            return fail(
                StoreFailure::Unavailable,
                QStringLiteral("cannot be opened: cannot make the folder %1").arg(file.absolutePath()),
                error);
        db.setDatabaseName(location_.path);
    } else {
        configurePostgres(db, location_, QStringLiteral("ardenza-config"));
    }
    // A login the server refuses is Refused, every other open failure Unavailable, so a caller can
    // tell wrong credentials from an unreachable store.
    if (!db.open()) {
        const QString reason = reasonOf(db.lastError());
        if (isRefusedLogin(dialect_, reason))
            return fail(
                StoreFailure::Refused,
                QStringLiteral("refuses this login: %1; check the database, the user and the password "
                               "that the location names")
                    .arg(reason),
                error);
        return fail(StoreFailure::Unavailable, QStringLiteral("cannot be opened: ") + reason, error);
    }
    quietServerNotices(db);
    // The time limit is set on each new connection; without it the store is not opened at all.
    if (!statementLimit_.apply(db, location_.kind))
        return fail(StoreFailure::Unavailable,
                    QStringLiteral("cannot limit the time of its statements: ") + reasonOf(db.lastError()),
                    error);
    return true;
}

bool RecordStore::checkSchema(StoreError* error)
{
    // Nothing is written before the version is known to be one this program may write.
    const std::optional<StoredVersion> stored = storedVersion(error);
    if (!stored || !writable(*stored, error))
        return false;
    if (location_.kind == StoreKind::Sqlite) {
        QSqlQuery query(database());
        if (!exec(query, {QStringLiteral("PRAGMA journal_mode=WAL"), {}}, error))
            return false;
        if (!query.next() || query.value(0).toString() != QLatin1String("wal"))
            return fail(StoreFailure::Unavailable, QStringLiteral("cannot keep a write-ahead log"), error);
        // FULL makes SQLite sync the file at each commit.
        if (!exec(query, {QStringLiteral("PRAGMA synchronous=FULL"), {}}, error))
            return false;
    }
    // Version 0 is what storedVersion gives for a store with no version table or no version row: a
    // new store.
    if (stored->version == 0)
        return createTables(error);
    // A newer store is written as it is.
    if (stored->version > schema::Version ||
        (stored->version == schema::Version && stored->keepsWritableFrom))
        return true;
    return migrate(*stored, error);
}

// Only writable_from decides, not the version: a store at version 6 with writable_from 3 is
// written by this program (Version 4), one with writable_from 5 is refused.
bool RecordStore::writable(const StoredVersion& stored, StoreError* error) const
{
    if (stored.writableFrom <= schema::Version)
        return true;
    return fail(StoreFailure::Refused,
                QStringLiteral("has schema version %1, which version %2 or newer may write, and this program "
                               "writes version %3; it was left as it is (a newer ardenza-config writes it)")
                    .arg(stored.version)
                    .arg(stored.writableFrom)
                    .arg(schema::Version),
                error);
}

// The column comes first, since the upgrade steps update writable_from. Each step newer than the
// stored version then runs in its own transaction, in the order upgradeSteps gives; a failing step
// stops the rest, leaving the store at the last step that committed.
bool RecordStore::migrate(const StoredVersion& stored, StoreError* error)
{
    if (!stored.keepsWritableFrom && !addWritableFrom(error))
        return false;
    for (const schema::Step& step : schema::upgradeSteps())
        if (step.version > stored.version && !upgrade(step, error))
            return false;
    return true;
}

// Re-reads the version inside the locked transaction; if the column is there by now, nothing is
// written and the transaction commits empty.
bool RecordStore::addWritableFrom(StoreError* error)
{
    return changeTables(
        [&](QSqlQuery& query) {
            // Another program may have added it meanwhile.
            const std::optional<StoredVersion> stored = storedVersion(error);
            return stored &&
                   (stored->keepsWritableFrom || exec(query, {schema::writableFromAddition(), {}}, error));
        },
        error);
}

// The step's statements run through query.exec directly, so their failure reason lands in reason
// rather than in error. An empty reason after a failure means storedVersion, writable or the
// version update already filled error, and it is passed on as it is. before keeps the version read
// under the lock, for the message.
bool RecordStore::upgrade(const schema::Step& step, StoreError* error)
{
    int before = 0;
    QString reason;
    const bool done = changeTables(
        [&](QSqlQuery& query) {
            // Another program may have taken this step meanwhile, or more.
            const std::optional<StoredVersion> stored = storedVersion(error);
            if (!stored || !writable(*stored, error))
                return false;
            before = stored->version;
            // Another program took this step, or a later one, first: nothing is written and it
            // counts as done.
            if (stored->version >= step.version)
                return true;
            for (const QString& statement : step.statements(dialect_))
                if (!query.exec(statement)) {
                    reason = reasonOf(query.lastError());
                    return false;
                }
            // The version row moves to the step's version and writable_from in the same
            // transaction as the step's statements, so both commit or neither does.
            return exec(query, {schema::versionUpdate(), {step.version, step.writableFrom}}, error);
        },
        error);
    if (done || reason.isEmpty())
        return done;
    return fail(StoreFailure::Unavailable,
                QStringLiteral("cannot be brought to schema version %1: %2; it was left at version %3")
                    .arg(step.version)
                    .arg(reason)
                    .arg(before),
                error);
}

// Three questions: does the version table exist, does it have writable_from, and what is in its
// row. A missing table gives a default StoredVersion; a failing query gives nullopt with error
// filled.
std::optional<RecordStore::StoredVersion> RecordStore::storedVersion(StoreError* error)
{
    QSqlQuery query(database());
    if (!exec(query, {dialect_.tableExistsSql, {schema::VersionTable}}, error))
        return std::nullopt;
    if (!query.next() || query.value(0).toInt() == 0)
        return StoredVersion{};
    if (!exec(query,
              {dialect_.columnExistsSql,
               {schema::VersionTable, QString::fromLatin1(schema::column::WritableFrom)}},
              error))
        return std::nullopt;
    // Without the column, versionQuery is asked in its older form, which gives the store's own
    // version as its writable_from.
    StoredVersion stored{.keepsWritableFrom = query.next() && query.value(0).toInt() > 0};
    if (!exec(query, {schema::versionQuery(stored.keepsWritableFrom), {}}, error))
        return std::nullopt;
    // No row leaves version and writableFrom at their defaults, which checkSchema takes as a new
    // store.
    if (query.next()) {
        stored.version = query.value(0).toInt();
        stored.writableFrom = query.value(1).toInt();
    }
    return stored;
}

// The creation statements make only what is missing, so running them over tables another program
// just made does no harm. The version is read again after the insertion, so that the writable
// check judges the row the store actually holds.
bool RecordStore::createTables(StoreError* error)
{
    return changeTables(
        [&](QSqlQuery& query) {
            for (const QString& statement : schema::creationStatements(dialect_))
                if (!exec(query, {statement, {}}, error))
                    return false;
            if (!exec(query, {schema::versionInsertion(), {schema::Version, schema::WritableFrom}}, error))
                return false;
            // Another program may have made them first, of another version.
            const std::optional<StoredVersion> stored = storedVersion(error);
            return stored && writable(*stored, error);
        },
        error);
}

// Every caller's work may run twice, so each one clears its outputs at its start. Only a
// connection that was ready before the call gets the second try; a connection just opened that
// fails is closed and not retried. A statement ended at its time limit keeps the connection, since
// reconnecting would not make it quicker. error must not be null.
bool RecordStore::attempt(const std::function<bool()>& work, StoreError* error)
{
    // A connection that broke since its last use (a server restarted) gets
    // one fresh try.
    const bool wasReady = ready_;
    if (open(error) && work())
        return true;
    if (error->overTime)
        return false; // the question, not the connection
    close();
    if (!wasReady)
        return false;
    if (open(error) && work())
        return true;
    close();
    return false;
}

// PostgreSQL stores the record in one server-side statement; SQLite uses a transaction that holds
// the write lock from the first insert.
bool RecordStore::insert(const ModuleRecord& record, StoreError* error)
{
    if (location_.kind == StoreKind::Postgresql)
        return attempt([&] { return insertInOneStatement(record, error); }, error);
    return attempt(
        [&] {
            return transact(
                [&] {
                    QSqlQuery query(database());
                    if (!exec(query, {schema::recordInsertion(), schema::recordValues(record)}, error))
                        return false;
                    // recordInsertion adds nothing for an id already stored, so no row changed
                    // means the record is there already; its registers are not written again and
                    // only the version is checked.
                    if (query.numRowsAffected() == 0)
                        return writableNow(error); // stored before, registers and all
                    if (!record.registers.isEmpty() &&
                        !exec(query,
                              {schema::registerInsertion(record.registers.size()),
                               schema::registerValues(record)},
                              error))
                        return false;
                    // After the writes, which hold the write lock: the version
                    // the record goes in under, and no other writer between.
                    return writableNow(error);
                },
                error);
        },
        error);
}

// One server-side prepared statement per register count, named by that count, kept in
// preparedOnServer_ until close drops the session. Each '?' in the text becomes a numbered
// PostgreSQL parameter in order: "(?, ?)" becomes "($1, $2)". The EXECUTE itself carries the
// values as '?' again, which exec turns into statement text.
bool RecordStore::insertInOneStatement(const ModuleRecord& record, StoreError* error)
{
    const QString name = QStringLiteral("ardenza_record_%1").arg(record.registers.size());
    QSqlQuery query(database());
    if (!preparedOnServer_.contains(name)) {
        QString sql;
        int parameter = 0;
        for (const QChar c : schema::recordWithRegistersInsertion(record.registers.size(), InsertChannel))
            sql += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++parameter) : QString(c);
        if (!exec(query, {QStringLiteral("PREPARE %1 AS %2").arg(name, sql), {}}, error))
            return false;
        preparedOnServer_.insert(name);
    }
    const QVariantList values = schema::recordValues(record) + schema::registerValues(record);
    if (!exec(query,
              {QStringLiteral("EXECUTE %1 (%2)")
                   .arg(name, QStringList(values.size(), QStringLiteral("?")).join(QLatin1String(", "))),
               values},
              error))
        return false;
    // No version row: the statement stored nothing either.
    if (!query.next())
        return fail(StoreFailure::Refused, QStringLiteral("has no schema version; it was left as it is"),
                    error);
    // The row is the store's version as the statement saw it; a store made unwritable meanwhile is
    // refused here.
    return writable({.version = query.value(0).toInt(), .writableFrom = query.value(1).toInt()}, error);
}

// Reads the version inside the current transaction, so the writes just made and this check commit
// under the same version.
bool RecordStore::writableNow(StoreError* error)
{
    QSqlQuery query(database());
    if (!exec(query, {schema::versionQuery(), {}}, error))
        return false;
    if (!query.next())
        return fail(StoreFailure::Refused, QStringLiteral("has no schema version; it was left as it is"),
                    error);
    return writable({.version = query.value(0).toInt(), .writableFrom = query.value(1).toInt()}, error);
}

// Registers go first, then the record, in one transaction, so a removal never leaves one without
// the other. Both statements take the same id text.
bool RecordStore::remove(const QUuid& id, StoreError* error)
{
    const QVariantList key{schema::idText(id)};
    return attempt(
        [&] {
            return transact(
                [&] {
                    QSqlQuery query(database());
                    return exec(query, {schema::registerRemoval(), key}, error) &&
                           exec(query, {schema::recordRemoval(), key}, error);
                },
                error);
        },
        error);
}

// Two passes in one transaction. The first counts each id; if any is missing, nothing is written
// and the outcomes tell which: for ids {a, b} with b absent the result is {Voided, Missing}, where
// Voided only means found. Otherwise each id is voided; a void that changes no row marks
// AlreadyVoid, and a new one is announced. The final version check rolls everything back on a
// store this program may not write.
std::optional<QList<VoidOutcome>> RecordStore::voidRecords(const QList<QUuid>& ids, const VoidMark& mark,
                                                           StoreError* error)
{
    QList<VoidOutcome> outcomes;
    const bool done = attempt(
        [&] {
            return transact(
                [&] {
                    // Cleared because attempt may run this work a second time.
                    outcomes.clear();
                    QSqlQuery query(database());
                    for (const QUuid& id : ids) {
                        if (!execBound(query, recordCount(id), error))
                            return false;
                        outcomes.append(query.next() && query.value(0).toInt() > 0 ? VoidOutcome::Voided
                                                                                   : VoidOutcome::Missing);
                    }
                    if (outcomes.contains(VoidOutcome::Missing))
                        return true; // nothing written
                    for (qsizetype n = 0; n < ids.size(); ++n) {
                        if (!execBound(query,
                                       {schema::voidInsertion(), schema::voidValues(mark)
                                                                     << schema::idText(ids.at(n))},
                                       error))
                            return false;
                        if (query.numRowsAffected() == 0)
                            outcomes[n] = VoidOutcome::AlreadyVoid;
                        else if (!notifyChanged(query, ids.at(n), error))
                            return false;
                    }
                    return writableNow(error);
                },
                error);
        },
        error);
    // nullopt on failure, with error filled; the outcomes of a failed run are not given.
    return done ? std::optional(outcomes) : std::nullopt;
}

// Only PostgreSQL announces; SQLite returns true with no statement. pg_notify sends the id on
// InsertChannel, and PostgreSQL delivers it only when the transaction commits.
bool RecordStore::notifyChanged(QSqlQuery& query, const QUuid& id, StoreError* error)
{
    return location_.kind != StoreKind::Postgresql ||
           exec(query, {QStringLiteral("SELECT pg_notify(?, ?)"), {InsertChannel, schema::idText(id)}},
                error);
}

std::optional<QList<ModuleRecord>> RecordStore::list(const RecordFilter& filter, StoreError* error)
{
    return listAs<ModuleRecord>(
        filter, [](const ListedRow& row) { return row.record(); }, error);
}

// One reader serves all rows, so the column positions are looked up once, at the first row.
bool RecordStore::forEachListed(const RecordFilter& filter, ListFrom from,
                                const std::function<void(const ListedRow&)>& take, StoreError* error)
{
    schema::RecordReader reader;
    return forEachRow(
        listStatement(filter, from), [&](const QSqlQuery& row) { take(ListedRow(row, reader)); }, error);
}

QString ListedRow::idText() const
{
    return reader_.idText(row_);
}

ModuleRecord ListedRow::record() const
{
    return reader_.read(row_);
}

// The registers are asked for only when the record was found; found is reset first because attempt
// may run this twice.
std::optional<ModuleRecord> RecordStore::record(const QUuid& id, StoreError* error)
{
    std::optional<ModuleRecord> found;
    const bool done = attempt(
        [&] {
            found.reset();
            schema::RecordReader records;
            schema::RegisterReader registers;
            return forEachRow(
                       recordStatement(id), [&](const QSqlQuery& row) { found = records.read(row); },
                       error) &&
                   (!found ||
                    forEachRow(
                        registersStatement(id),
                        [&](const QSqlQuery& row) { found->registers.append(registers.read(row)); }, error));
        },
        error);
    return done ? found : std::nullopt;
}

// Each row's first column is parsed as a QUuid; text that is not one gives a null QUuid in the
// list.
std::optional<QList<QUuid>> RecordStore::recordIdsStartingWith(const QString& prefix, int limit,
                                                               StoreError* error)
{
    QList<QUuid> ids;
    const bool done = attempt(
        [&] {
            ids.clear();
            return forEachRow(
                recordIdPrefixStatement(prefix, limit),
                [&](const QSqlQuery& row) { ids.append(QUuid::fromString(row.value(0).toString())); }, error);
        },
        error);
    return done ? std::optional(ids) : std::nullopt;
}

// A store with no records at all gives an empty list rather than a query. The rows are sorted by
// group after the query, whatever order the database gave.
std::optional<QList<SummaryRow>> RecordStore::summary(const RecordFilter& filter, SummaryGrouping grouping,
                                                      const QTimeZone& zone, StoreError* error)
{
    QList<SummaryRow> rows;
    const bool done = attempt(
        [&] {
            rows.clear();
            bool empty = false;
            const std::optional<ZoneOffsets> offsets = offsetsFor(filter, zone, &empty, error);
            if (empty)
                return true;
            return offsets &&
                   forEachRow(
                       summaryStatement(filter, grouping, *offsets),
                       [&](const QSqlQuery& row) { rows.append(summaryRowFrom(row, grouping)); }, error);
        },
        error);
    if (!done)
        return std::nullopt;
    std::sort(rows.begin(), rows.end(),
              [](const SummaryRow& a, const SummaryRow& b) { return a.group < b.group; });
    return rows;
}

std::optional<QStringList> RecordStore::stations(const RecordFilter& filter, StoreError* error)
{
    QStringList stations;
    const bool done = attempt(
        [&] {
            stations.clear();
            return forEachRow(
                stationsStatement(filter),
                [&](const QSqlQuery& row) { stations.append(row.value(0).toString()); }, error);
        },
        error);
    if (!done)
        return std::nullopt;
    return stations;
}

// The ids are asked for in chunks of at most 500: 1200 ids make queries for 0–499, 500–999 and
// 1000–1199. The smallest non-null start over all chunks is kept; with none, earliest stays empty.
bool RecordStore::earliestStartOf(const QStringList& ids, std::optional<qint64>* earliest, StoreError* error)
{
    earliest->reset();
    constexpr qsizetype MostAtOnce = 500;
    return attempt(
        [&] {
            for (qsizetype at = 0; at < ids.size(); at += MostAtOnce) {
                const bool done = forEachRow(
                    earliestStartStatement(ids.mid(at, MostAtOnce)),
                    [&](const QSqlQuery& row) {
                        if (!row.value(0).isNull())
                            *earliest = std::min(row.value(0).toLongLong(), earliest->value_or(LLONG_MAX));
                    },
                    error);
                if (!done)
                    return false;
            }
            return true;
        },
        error);
}

// A row's starts (columns 0 and 2) count only while a mark is held, so a call that begins without
// a mark takes none from the row that first sets it. Each row moves the mark to its columns 1 and
// 3, so it ends at the last row's values.
bool RecordStore::earliestStartSince(std::optional<StoredMark>* mark, std::optional<qint64>* earliest,
                                     StoreError* error)
{
    earliest->reset();
    return attempt(
        [&] {
            return forEachRow(
                storedSinceStatement(mark->value_or(StoredMark{})),
                [&](const QSqlQuery& row) {
                    for (const int column : {0, 2})
                        if (*mark && !row.value(column).isNull())
                            *earliest =
                                std::min(row.value(column).toLongLong(), earliest->value_or(LLONG_MAX));
                    *mark = StoredMark{row.value(1).toLongLong(), row.value(3).toLongLong()};
                },
                error);
        },
        error);
}

// With both bounds given, no query is made. Otherwise the span of stored starts fills the missing
// bounds; no records sets empty and gives nullopt, which summary takes as no rows.
std::optional<ZoneOffsets> RecordStore::offsetsFor(const RecordFilter& filter, const QTimeZone& zone,
                                                   bool* empty, StoreError* error)
{
    constexpr qint64 DayMs = 86400000;
    if (filter.sinceMs && filter.untilMs)
        return ZoneOffsets::of(zone, *filter.sinceMs, *filter.untilMs);
    QVariant first;
    QVariant last;
    if (!forEachRow(
            startSpanStatement(),
            [&](const QSqlQuery& row) {
                first = row.value(0);
                last = row.value(1);
            },
            error))
        return std::nullopt;
    *empty = first.isNull();
    if (*empty)
        return std::nullopt;
    // Up to a day past now, for a record stored while the summary runs.
    const qint64 until =
        filter.untilMs.value_or(std::max(last.toLongLong(), QDateTime::currentMSecsSinceEpoch()) + DayMs);
    return ZoneOffsets::of(zone, filter.sinceMs.value_or(first.toLongLong()), until);
}

// Forward only, so Qt need not keep the rows already read. An error raised while fetching rows,
// after the statement ran, also counts as a failure.
bool RecordStore::forEachRow(const Statement& statement, const std::function<void(const QSqlQuery&)>& take,
                             StoreError* error)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!exec(query, statement, error))
        return false;
    while (query.next())
        take(query);
    return !query.lastError().isValid() || fail(query, error);
}

// The limit restarts for each statement. A statement without values runs as plain text on both
// databases; on PostgreSQL the values are written into the text by statementText, and on SQLite
// they are bound to a prepared statement.
bool RecordStore::exec(QSqlQuery& query, const Statement& statement, StoreError* error)
{
    statementLimit_.begin();
    // PostgreSQL prepares no table definitions; they carry no values anyway.
    if (statement.values.isEmpty())
        return query.exec(statement.sql) || fail(query, error);
    if (location_.kind == StoreKind::Postgresql)
        return query.exec(statementText(*database().driver(), statement)) || fail(query, error);
    return execBound(query, statement, error);
}

// Values are bound in order to the '?' placeholders. The limit restarts after the prepare, just
// before the statement runs.
bool RecordStore::execBound(QSqlQuery& query, const Statement& statement, StoreError* error)
{
    if (!query.prepare(statement.sql))
        return fail(query, error);
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    statementLimit_.begin();
    return query.exec() || fail(query, error);
}

// When the dialect has a creation lock statement, it runs first in the transaction, before work
// reads the version again.
bool RecordStore::changeTables(const std::function<bool(QSqlQuery&)>& work, StoreError* error)
{
    return transact(
        [&] {
            QSqlQuery query(database());
            if (!dialect_.creationLockSql.isEmpty() && !exec(query, {dialect_.creationLockSql, {}}, error))
                return false;
            return work(query);
        },
        error);
}

// The limit restarts before the begin and before the commit, so each gets its own time. A failing
// work rolls back with error already filled; a failing commit rolls back and reports its own
// reason.
bool RecordStore::transact(const std::function<bool()>& work, StoreError* error)
{
    QSqlDatabase db = database();
    statementLimit_.begin();
    if (!db.transaction())
        return fail(StoreFailure::Unavailable,
                    QStringLiteral("cannot begin a transaction: ") + reasonOf(db.lastError()), error);
    if (!work()) {
        db.rollback();
        return false;
    }
    statementLimit_.begin();
    if (db.commit())
        return true;
    const QString reason = reasonOf(db.lastError());
    db.rollback();
    return fail(StoreFailure::Unavailable, QStringLiteral("cannot commit: ") + reason, error);
}

// Always gives false, so "exec(...) || fail(...)" gives false on failure. A file that is not a
// SQLite database sets damaged; a statement ended at its limit sets overTime, which keeps attempt
// from reconnecting.
bool RecordStore::fail(const QSqlQuery& query, StoreError* error)
{
    const QSqlError sqlError = query.lastError();
    if (location_.kind == StoreKind::Sqlite && isNotADatabase(sqlError)) {
        fail(StoreFailure::Refused,
             QStringLiteral("is not a SQLite database (%1); it was left as it is").arg(reasonOf(sqlError)),
             error);
        error->damaged = true;
        return false;
    }
    if (StatementLimit::ended(sqlError, location_.kind)) {
        fail(StoreFailure::Unavailable,
             QStringLiteral("ended a statement at its limit of %1 ms").arg(statementLimit_.limit().count()),
             error);
        error->overTime = true;
        return false;
    }
    return fail(StoreFailure::Unavailable, QStringLiteral("failed: ") + reasonOf(sqlError), error);
}

// Every message reads "the records store <location> <reason>", so each reason continues that
// sentence.
bool RecordStore::fail(StoreFailure failure, const QString& reason, StoreError* error) const
{
    *error = {failure, QStringLiteral("the records store %1 %2").arg(location_.displayText(), reason)};
    return false;
}

} // namespace ardenza::records
