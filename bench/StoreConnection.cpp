/*
 * Gives the bench its own Qt SQL connections to a record store, each registered under a name and
 * removed with its object, and fills a store with made-up records. run executes a Statement as the
 * program does and reads every value of every row to count them. fillStore lets RecordStore create
 * the schema first, then drops the retest triggers and four indexes, inserts all records in a
 * single INSERT … SELECT over a series of numbers, recreates the schema, marks the retests and
 * gathers statistics.
 */
#include "StoreConnection.h"

#include "Figures.h"
#include "records/store/RecordSchema.h"
#include "records/store/RecordStore.h"
#include "records/store/SqlDialect.h"
#include "records/store/StatementText.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ardenza::bench {

records::StoreLocation locationOf(const QString& url)
{
    QString error;
    const std::optional<records::StoreLocation> location = records::StoreLocation::parse(url, &error);
    if (!location)
        fail(error);
    return *location;
}

StoreConnection::StoreConnection(const records::StoreLocation& location, const QString& name) : name_(name)
{
    // Qt keys connections by name, so two live StoreConnections need different names; the one
    // added under a name already in use replaces the other.
    QSqlDatabase db = QSqlDatabase::addDatabase(records::dialectOf(location.kind).driver, name_);
    // SQLite opens a file path; PostgreSQL takes the database name along with host, port and user.
    db.setDatabaseName(location.kind == records::StoreKind::Sqlite ? location.path : location.database);
    db.setHostName(location.host);
    db.setPort(location.port);
    db.setUserName(location.user);
    if (!db.open())
        fail(db.lastError().text());
}

StoreConnection::~StoreConnection()
{
    QSqlDatabase::database(name_).close();
    QSqlDatabase::removeDatabase(name_);
}

int StoreConnection::run(const records::Statement& statement) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // As the program runs it: PostgreSQL's in one round trip, SQLite's bound.
    const bool postgres =
        database().driverName() == records::dialectOf(records::StoreKind::Postgresql).driver;
    bool done = false;
    // PostgreSQL statements and statements without values are sent as one text with their values
    // written in by whole; only SQLite statements with values are prepared and bound one by one.
    if (statement.values.isEmpty() || postgres) {
        done = query.exec(whole(statement));
    } else if (query.prepare(statement.sql)) {
        for (const QVariant& value : statement.values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done)
        fail(QStringLiteral("%1: %2").arg(statement.sql, query.lastError().text()));
    // Every value taken, as any client that shows the rows must.
    const int columns = query.record().count();
    int rows = 0;
    while (query.next()) {
        for (int column = 0; column < columns; ++column)
            query.value(column);
        ++rows;
    }
    return rows;
}

QString StoreConnection::whole(const records::Statement& statement) const
{
    return records::statementText(*database().driver(), statement);
}

void fillStore(const QString& url, int count, qint64 firstMs, qint64 spacingMs)
{
    const records::StoreLocation location = locationOf(url);
    {
        // The store is opened only to create the tables and indexes, then closed at the end of
        // this block, before the bench's own connection changes them.
        records::RecordStore store(location); // makes the tables and the indexes
        records::StoreError error;
        if (!store.open(&error))
            fail(error.message);
    }
    const bool sqlite = location.kind == records::StoreKind::Sqlite;
    const StoreConnection connection(location, QStringLiteral("bench-fill"));
    // SQLite has no generate_series, so a recursive query yields n from 0 up to count − 1; for
    // count 3 both branches give 0, 1, 2.
    const QString numbers =
        sqlite ? QStringLiteral(
                     "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < %1) ")
                     .arg(count)
               : QString();
    const QString from = sqlite ? QStringLiteral(" FROM s")
                                : QStringLiteral(" FROM generate_series(0, %1) AS s(n)").arg(count - 1);
    // n as twelve hex digits ends the fixed id prefix, so each record's id is different: n = 255
    // gives 0000000000ff.
    const QString hex =
        sqlite ? QStringLiteral("printf('%012x', n)") : QStringLiteral("lpad(to_hex(n), 12, '0')");
    // Within each ten n the last two share a unit, so a tenth of the units are tested twice: n =
    // 18 and n = 19 both give U0000017, and n = 20 gives U0000018.
    const QString unit = sqlite
                             ? QStringLiteral("printf('U%07d', n / 10 * 9 + min(n % 10, 8))")
                             : QStringLiteral("'U' || lpad((n / 10 * 9 + least(n % 10, 8))::text, 7, '0')");
    // Each thousand consecutive records share one run id.
    const QString runHex = sqlite ? QStringLiteral("printf('%012x', n / 1000)")
                                  : QStringLiteral("lpad(to_hex(n / 1000), 12, '0')");
    // Records are spread over eight stations and sixteen slots, one in twenty (n % 20 = 0) failed,
    // and record n starts at firstMs + n × spacingMs.
    const records::SqlDialect& dialect = records::dialectOf(location.kind);
    // Indexes and the retests' triggers made after the records, the retests
    // marked once, as an upgrade of a store marks them.
    const QStringList statements =
        records::schema::retestTriggerRemovals(dialect) +
        QStringList{
            QStringLiteral("DROP INDEX IF EXISTS ardenza_records_started"),
            QStringLiteral("DROP INDEX IF EXISTS ardenza_records_unit"),
            QStringLiteral("DROP INDEX IF EXISTS ardenza_records_station"),
            QStringLiteral("DROP INDEX IF EXISTS ardenza_records_run"),
            numbers +
                QStringLiteral(
                    "INSERT INTO %1 (id, run_id, tool_version, station, operator_name, slot, "
                    "slot_position, device, by_path, adapter_vid, adapter_pid, adapter_serial, "
                    "adapter_driver, latency_timer_ms, line_speed, unit_id, profile_path, profile_sha256, "
                    "profile_bytes, overrides, started_ms, "
                    "duration_ms, status, exit_code, message) "
                    "SELECT '00000000-0000-5000-8000-' || %2, '00000000-0000-5000-9000-' || %3, "
                    "'0.10', 'line-' || (n % 8), 'ana', '/dev/ttyUSB' || (n % 16), n % 16 + 1, "
                    "'/dev/ttyUSB' || (n % 16), '', '', '', '', '', NULL, 2400, %4, '/srv/line.qcf', "
                    "'86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e', NULL, '[]', "
                    "%5 + CAST(n AS BIGINT) * %6, 1060 + n % 50, CASE WHEN n % 20 = 0 THEN 'failed' ELSE "
                    "'passed' END, 0, ''")
                    // In one pass: printf's %0 must stay as it is.
                    .arg(records::schema::RecordTable, hex, runHex, unit, QString::number(firstMs),
                         QString::number(spacingMs)) +
                from,
        };
    QSqlQuery query(connection.database());
    // SQLite no longer waits for the disk to confirm each write, which speeds up the large insert.
    if (sqlite)
        query.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // Order matters: the drops and the bulk insert run first, then the creation statements rebuild
    // the indexes and triggers, then the retests are marked once over all rows.
    for (const QString& statement : statements + records::schema::creationStatements(dialect) +
                                        QStringList{records::schema::retestMarking()})
        if (!query.exec(statement))
            fail(QStringLiteral("%1: %2").arg(statement, query.lastError().text()));
    // Statistics are gathered over the filled table so that the planner works from its real size
    // during the timed queries.
    query.exec(sqlite ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
    // The fill's pages written out now rather than by the server's
    // checkpoints during the timings: a year's store is not written at once.
    if (!sqlite)
        query.exec(QStringLiteral("CHECKPOINT"));
}

} // namespace ardenza::bench
