/*
 * Builds the SQL text and bound values for the record stores from two column tables, so that
 * creating, inserting and reading all follow one list of record and register fields in one order.
 * Each Column pairs a column name with a pointer to a member. std::visit over that pointer picks
 * the SQL type, the toSql conversion for writing and the fromSql conversion for reading. Lists of
 * retests and repeats are filled in bulk by retestMarking and repeatMarking and kept current by
 * triggers on inserting, deleting and voiding records. The readers cache column positions from the
 * first row they see.
 */
#include "records/store/RecordSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

namespace ardenza::records::schema {
namespace {

// A column name bound to one member of Row. The variant holds every member type the overloads
// below can convert, so a field of any other type fails to compile.
template <typename Row> struct Column {
    const char* name;
    std::variant<QString Row::*, int Row::*, qint64 Row::*, double Row::*, QByteArray Row::*, QUuid Row::*,
                 QStringList Row::*, RecordStatus Row::*, quint8 Row::*, std::optional<quint8> Row::*,
                 bool Row::*>
        member;
};

// The order here is the order of the record table's columns, of the insert's column list and of
// recordValues, so these stay in step. There are 26 entries, so each record row takes 26
// placeholders.
const auto recordFields = std::to_array<Column<ModuleRecord>>({
    {column::Id, &ModuleRecord::id},
    {column::RunId, &ModuleRecord::runId},
    {"tool_version", &ModuleRecord::toolVersion},
    {column::Station, &ModuleRecord::station},
    {"operator_name", &ModuleRecord::operatorName},
    {column::Slot, &ModuleRecord::slot},
    {"slot_position", &ModuleRecord::slotPosition},
    {"device", &ModuleRecord::device},
    {"by_path", &ModuleRecord::byPath},
    {"adapter_vid", &ModuleRecord::adapterVendorId},
    {"adapter_pid", &ModuleRecord::adapterProductId},
    {"adapter_serial", &ModuleRecord::adapterSerial},
    {"adapter_driver", &ModuleRecord::adapterDriver},
    {"latency_timer_ms", &ModuleRecord::latencyTimerMs},
    {"line_speed", &ModuleRecord::lineSpeed},
    {column::UnitId, &ModuleRecord::unitId},
    {column::ProfilePath, &ModuleRecord::profilePath},
    {column::ProfileSha256, &ModuleRecord::profileSha256},
    {"profile_bytes", &ModuleRecord::profileBytes},
    {"overrides", &ModuleRecord::overrides},
    {column::StartedMs, &ModuleRecord::startedMs},
    {column::DurationMs, &ModuleRecord::durationMs},
    {column::Status, &ModuleRecord::status},
    {"exit_code", &ModuleRecord::exitCode},
    {"message", &ModuleRecord::message},
    {column::Trial, &ModuleRecord::trial},
});

// The seven register columns. In the register table and its insert they follow record_id and
// position.
const auto registerFields = std::to_array<Column<RegisterEntry>>({
    {"name", &RegisterEntry::name},
    {"address", &RegisterEntry::address},
    {"value_expected", &RegisterEntry::expected},
    {"value_before", &RegisterEntry::before},
    {"value_after", &RegisterEntry::after},
    {"attempts", &RegisterEntry::attempts},
    {"result", &RegisterEntry::result},
});

// Picks the column type from the member's C++ type. A qint64 gives BIGINT NOT NULL, and any type
// not named here, such as QString, QUuid, QStringList or RecordStatus, gives TEXT NOT NULL. Only
// the bytes and the optional byte may be NULL.
template <typename T> QString sqlType(const SqlDialect& dialect)
{
    if constexpr (std::is_same_v<T, QByteArray>)
        return dialect.bytesType; // empty for a job without a profile
    else if constexpr (std::is_same_v<T, std::optional<quint8>>)
        return QStringLiteral("INTEGER");
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, quint8>)
        return QStringLiteral("INTEGER NOT NULL");
    else if constexpr (std::is_same_v<T, qint64>)
        return QStringLiteral("BIGINT NOT NULL");
    else if constexpr (std::is_same_v<T, double>)
        return QStringLiteral("DOUBLE PRECISION NOT NULL");
    else if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0"); // what writers that know no such flag leave
    else
        return QStringLiteral("TEXT NOT NULL");
}

// Goes through textValue, so a null QString is written as an empty string rather than NULL into
// its NOT NULL column.
QVariant toSql(const QString& value)
{
    return textValue(value);
}
QVariant toSql(const QUuid& value)
{
    return idText(value);
}
QVariant toSql(const QStringList& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
}
QVariant toSql(RecordStatus value)
{
    return statusName(value);
}
QVariant toSql(const std::optional<quint8>& value)
{
    // No value becomes a null int QVariant, which binds as SQL NULL in the one nullable INTEGER
    // column.
    return value ? QVariant(int(*value)) : QVariant(QMetaType::fromType<int>());
}
QVariant toSql(quint8 value)
{
    return int(value);
}
QVariant toSql(bool value)
{
    return value ? 1 : 0;
}
// The fallback for int, qint64, double and QByteArray, which bind as they are.
template <typename T> QVariant toSql(const T& value)
{
    return QVariant::fromValue(value);
}

void fromSql(const QVariant& value, QString& field)
{
    field = value.toString();
}
void fromSql(const QVariant& value, QUuid& field)
{
    field = QUuid(value.toString());
}
// Every list is written as a compact JSON array. Anything that does not parse as an array reads as
// an empty list.
void fromSql(const QVariant& value, QStringList& field)
{
    field.clear();
    if (value.toString() == QLatin1String("[]"))
        return; // most records: not worth a JSON parser each
    for (const QJsonValue& item : QJsonDocument::fromJson(value.toString().toUtf8()).array())
        field.append(item.toString());
}
void fromSql(const QVariant& value, RecordStatus& field)
{
    // A status name that is not known reads as Failed.
    field = statusNamed(value.toString()).value_or(RecordStatus::Failed);
}
void fromSql(const QVariant& value, std::optional<quint8>& field)
{
    field = value.isNull() ? std::nullopt : std::optional<quint8>(quint8(value.toUInt()));
}
void fromSql(const QVariant& value, quint8& field)
{
    field = quint8(value.toUInt());
}
void fromSql(const QVariant& value, int& field)
{
    field = value.toInt();
}
void fromSql(const QVariant& value, bool& field)
{
    field = value.toInt() != 0;
}
void fromSql(const QVariant& value, qint64& field)
{
    field = value.toLongLong();
}
void fromSql(const QVariant& value, double& field)
{
    field = value.toDouble();
}
void fromSql(const QVariant& value, QByteArray& field)
{
    field = value.toByteArray();
}

// Finds the member's declared type through declval and a pointer-to-member, so the variant's
// alternative chooses sqlType's case.
template <typename Row> QString columnType(const Column<Row>& column, const SqlDialect& dialect)
{
    return std::visit(
        [&](auto member) {
            return sqlType<std::remove_cvref_t<decltype(std::declval<Row&>().*member)>>(dialect);
        },
        column.member);
}

// Makes "name TYPE, name TYPE, ..." for a CREATE TABLE, in the field order.
template <typename Row, std::size_t N>
QString columnDefinitions(const std::array<Column<Row>, N>& fields, const SqlDialect& dialect)
{
    QStringList definitions;
    for (const Column<Row>& column : fields)
        definitions.append(QLatin1String(column.name) + QLatin1Char(' ') + columnType(column, dialect));
    return definitions.join(QLatin1String(", "));
}

template <typename Row, std::size_t N>
QStringList columnNames(const std::array<Column<Row>, N>& fields, const QString& prefix = {})
{
    QStringList names;
    for (const Column<Row>& column : fields)
        names.append(prefix + QLatin1String(column.name));
    return names;
}

// For example, a count of 3 gives "?, ?, ?".
QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(QLatin1String(", "));
}

template <typename Row, std::size_t N>
void appendFields(QVariantList& values, const std::array<Column<Row>, N>& fields, const Row& row)
{
    for (const Column<Row>& column : fields)
        values.append(std::visit([&](auto member) { return toSql(row.*member); }, column.member));
}

// Positions are taken once, from the first row read, and kept in the caller's list. A reader must
// therefore stay with one column layout. A column the query lacks gets -1 and reads as an empty
// value.
template <typename Row, std::size_t N>
void locate(const QSqlQuery& query, const std::array<Column<Row>, N>& fields, QList<int>& positions)
{
    if (!positions.isEmpty())
        return;
    const QSqlRecord columns = query.record();
    for (const Column<Row>& column : fields)
        positions.append(columns.indexOf(QLatin1String(column.name)));
}

// Fills a default Row field by field, in step with fields, through the cached positions.
template <typename Row, std::size_t N>
Row rowFrom(const QSqlQuery& query, const std::array<Column<Row>, N>& fields, QList<int>& positions)
{
    locate(query, fields, positions);
    Row row;
    for (std::size_t i = 0; i < N; ++i)
        std::visit([&](auto member) { fromSql(query.value(positions[qsizetype(i)]), row.*member); },
                   fields[i].member);
    return row;
}

QString joined(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list.append(QLatin1String(name));
    return list.join(QLatin1String(", "));
}

QString triggerRemoval(const SqlDialect& dialect, const QString& name, const QString& table)
{
    // PostgreSQL's triggers belong to their table.
    return QStringLiteral("DROP TRIGGER IF EXISTS %1%2")
        .arg(name, dialect.kind == StoreKind::Sqlite ? QString() : QStringLiteral(" ON ") + table);
}

// Whether the record (by its alias) counts: neither a trial run nor void.
QString counted(const char* alias)
{
    // For alias c this reads as: c's trial column is 0, and the void table has no row whose record
    // id is c's id.
    return QStringLiteral("%1.%2 = 0 AND NOT EXISTS (SELECT 1 FROM %3 x WHERE x.%4 = %1.%5)")
        .arg(QLatin1String(alias), QLatin1String(column::Trial), VoidTable, QLatin1String(column::RecordId),
             QLatin1String(column::Id));
}

// A record is a retest when its unit has an earlier one that counts. A
// record that arrives late, earlier than its unit's first, makes that first
// a retest; removing or voiding one that counts may make later ones firsts.
QList<RetestTrigger> retestTriggers()
{
    // Of the unit's records, those with no earlier one that counts are none.
    const auto firstsAgain = [](const QString& unit) {
        // Takes from the retest list each record of the unit that no earlier counted record
        // precedes. Nothing is added here. For example, if the unit's only counted record at 100
        // is removed, a record at 200 is no longer a retest.
        return QStringLiteral(
                   "DELETE FROM %2 WHERE record_id IN (SELECT f.id FROM %1 f WHERE f.unit_id = %3 "
                   "AND NOT EXISTS (SELECT 1 FROM %1 c WHERE c.unit_id = f.unit_id AND c.started_ms "
                   "< f.started_ms AND %4));")
            .arg(RecordTable, RetestTable, unit, counted("c"));
    };
    // On a new record, the first insert marks it a retest if the unit has a counted record that
    // started earlier. The second marks every later record of the unit, but only when the new one
    // is not a trial. The conflict clauses rely on the unique index on record_id, so a record
    // already listed stays once.
    const QString onInsert =
        QStringLiteral("INSERT INTO %2 (record_id, started_ms) SELECT NEW.id, NEW.started_ms WHERE EXISTS "
                       "(SELECT 1 FROM %1 f WHERE f.unit_id = NEW.unit_id AND f.started_ms < NEW.started_ms "
                       "AND %3) ON CONFLICT (record_id) DO NOTHING; "
                       "INSERT INTO %2 (record_id, started_ms) SELECT f.id, f.started_ms FROM %1 f WHERE "
                       "NEW.trial = 0 AND f.unit_id = NEW.unit_id AND f.started_ms > NEW.started_ms ON "
                       "CONFLICT (record_id) DO NOTHING;")
            .arg(RecordTable, RetestTable, counted("f")) +
        // A unit's second record makes both repeats; a later one, itself
        // alone. Its records counted up to three, so that a unit of many
        // costs its next record no more than one of few.
        QStringLiteral(
            " INSERT INTO %2 (record_id, started_ms) SELECT f.id, f.started_ms FROM %1 f WHERE "
            "f.unit_id = NEW.unit_id AND %3 = 2 ON CONFLICT (record_id) DO NOTHING; INSERT INTO %2 "
            "(record_id, started_ms) SELECT NEW.id, NEW.started_ms WHERE %3 > 2 ON CONFLICT "
            "(record_id) DO NOTHING;")
            .arg(RecordTable, RepeatTable,
                 QStringLiteral(
                     "(SELECT COUNT(*) FROM (SELECT 1 FROM %1 o WHERE o.unit_id = NEW.unit_id LIMIT 3) "
                     "k)")
                     .arg(RecordTable));
    // On a removed record, drops its own retest and repeat marks. It then unmarks as repeats the
    // records left alone in their unit, and unmarks the retests that no longer have an earlier
    // counted record.
    const QString onDelete =
        QStringLiteral(
            "DELETE FROM %1 WHERE record_id = OLD.id; DELETE FROM %2 WHERE record_id = OLD.id; "
            "DELETE FROM %2 WHERE record_id IN (SELECT f.id FROM %3 f WHERE f.unit_id = OLD.unit_id "
            "AND NOT EXISTS (SELECT 1 FROM %3 o WHERE o.unit_id = f.unit_id AND o.id <> f.id)); ")
            .arg(RetestTable, RepeatTable, RecordTable) +
        firstsAgain(QStringLiteral("OLD.unit_id"));
    // The unit of the voided record, looked up through the void row's record id, because the void
    // table holds no unit.
    const QString voidedUnit =
        QStringLiteral("(SELECT unit_id FROM %1 WHERE id = NEW.record_id)").arg(RecordTable);
    // The fourth field is the unit expression each trigger tests and, on PostgreSQL, locks on. The
    // fifth is the trigger's body.
    return {
        {"insert", "INSERT", RecordTable, QStringLiteral("NEW.unit_id"), onInsert},
        {"delete", "DELETE", RecordTable, QStringLiteral("OLD.unit_id"), onDelete},
        {"void", "INSERT", VoidTable, voidedUnit, firstsAgain(voidedUnit)},
    };
}

// Gives the retest table's name followed by _on_insert, _on_delete or _on_void.
QString retestTriggerName(const RetestTrigger& trigger)
{
    return QStringLiteral("%1_on_%2").arg(RetestTable, QLatin1String(trigger.name));
}

} // namespace

// One void per record: the record id is the key, and voidInsertion's conflict clause keeps the
// first void.
QStringList voidTracking()
{
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 TEXT NOT NULL, voided_by TEXT NOT NULL, "
                           "voided_ms BIGINT NOT NULL, reason TEXT NOT NULL, PRIMARY KEY (%2))")
                .arg(VoidTable, QLatin1String(column::RecordId))};
}

// The unique index on record_id is what the triggers' ON CONFLICT (record_id) clauses rely on. The
// second index serves reading the list in start order.
QStringList recordListTable(const QString& table)
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (record_id TEXT NOT NULL, started_ms BIGINT NOT NULL)")
            .arg(table),
        // Named alike on both stores, where a primary key's index is not.
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_record ON %1 (record_id)").arg(table),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_started ON %1 (started_ms, record_id)").arg(table)};
}

// Always begins with a drop, so running the statements again on an existing store replaces the
// trigger instead of failing.
QStringList triggerCreation(const SqlDialect& dialect, const RetestTrigger& trigger)
{
    const QString name = retestTriggerName(trigger);
    QStringList statements{triggerRemoval(dialect, name, trigger.table)};
    if (dialect.kind == StoreKind::Sqlite) {
        // Records with an empty unit id fire nothing, so they are never retests or repeats.
        statements.append(
            QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 WHEN %4 <> '' BEGIN %5 END")
                .arg(name, QLatin1String(trigger.event), trigger.table, trigger.unit, trigger.body));
        return statements;
    }
    // SQLite writes one transaction at a time; PostgreSQL's stations write
    // at once, and two records of one unit must not miss each other.
    statements.append(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$ BEGIN IF %2 <> '' THEN PERFORM pg_advisory_xact_lock(720418, "
                                     "hashtext(%2)); %3 END IF; RETURN NULL; END $$")
                          .arg(name, trigger.unit, trigger.body));
    // Dropped and made again: CREATE OR REPLACE TRIGGER is PostgreSQL 14's.
    statements.append(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                          .arg(name, QLatin1String(trigger.event), trigger.table));
    // On PostgreSQL the list is drop, function and trigger; on SQLite it is drop and trigger.
    return statements;
}

QStringList retestTriggerCreation(const SqlDialect& dialect)
{
    QStringList statements;
    for (const RetestTrigger& trigger : retestTriggers())
        statements += triggerCreation(dialect, trigger);
    return statements;
}

// For each unit of two or more records, takes the start of its earliest counted record and marks
// every record that started later. For example, a trial at 100, a counted record at 200 and one at
// 300 mark only the one at 300. A unit with no counted record has a NULL start and marks none.
QString retestMarking()
{
    // Only units of more than one record have retests.
    return QStringLiteral(
               "INSERT INTO %2 (record_id, started_ms) SELECT r.id, r.started_ms FROM %1 r JOIN "
               "(SELECT unit_id, MIN(CASE WHEN %3 THEN started_ms END) AS first_ms FROM %1 c WHERE unit_id "
               "<> '' GROUP BY unit_id HAVING COUNT(*) > 1) f ON f.unit_id = r.unit_id WHERE r.started_ms > "
               "f.first_ms")
        .arg(RecordTable, RetestTable, counted("c"));
}

// Marks every record of each unit that has more than one record. This is the same result the
// insert trigger reaches one record at a time.
QString repeatMarking()
{
    return QStringLiteral(
               "INSERT INTO %2 (record_id, started_ms) SELECT r.id, r.started_ms FROM %1 r JOIN (SELECT "
               "unit_id FROM %1 WHERE unit_id <> '' GROUP BY unit_id HAVING COUNT(*) > 1) m ON m.unit_id = "
               "r.unit_id")
        .arg(RecordTable, RepeatTable);
}

// Drops each trigger by the same name triggerCreation gave it.
QStringList retestTriggerRemovals(const SqlDialect& dialect)
{
    QStringList statements;
    for (const RetestTrigger& trigger : retestTriggers())
        statements.append(triggerRemoval(dialect, retestTriggerName(trigger), trigger.table));
    return statements;
}

// A null QString would bind as SQL NULL. The columns it feeds are NOT NULL, so it is sent as an
// empty string.
QVariant textValue(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Every statement uses IF NOT EXISTS or drops first, so the list can run on a store that already
// has the tables. The triggers come last, after the tables they are set on.
QStringList creationStatements(const SqlDialect& dialect)
{
    const QString index = QStringLiteral("CREATE INDEX IF NOT EXISTS %1_%2 ON %1 (%3)");
    // The CHECK keeps the version table to the single row with id 1, which the version queries
    // address.
    return QStringList{
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY CHECK (id = 1), "
                              "%2 INTEGER NOT NULL, %3 INTEGER)")
                   .arg(VersionTable, QLatin1String(column::Version), QLatin1String(column::WritableFrom)),
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (id))")
                   .arg(RecordTable, columnDefinitions(recordFields, dialect)),
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 TEXT NOT NULL, %3 INTEGER NOT NULL, %4, "
                              "PRIMARY KEY (%2, %3), FOREIGN KEY (%2) REFERENCES %5 (%6))")
                   .arg(RegisterTable, QLatin1String(column::RecordId), QLatin1String(column::Position),
                        columnDefinitions(registerFields, dialect), RecordTable, QLatin1String(column::Id)),
               // Each ends in the order the queries sort by, so that the newest few
               // are read straight from the index.
               index.arg(RecordTable, QStringLiteral("started"), joined({column::StartedMs, column::Id})),
               index.arg(RecordTable, QStringLiteral("unit"),
                         joined({column::UnitId, column::StartedMs, column::Id})),
               index.arg(RecordTable, QStringLiteral("station"),
                         joined({column::Station, column::StartedMs, column::Id})),
               index.arg(RecordTable, QStringLiteral("run"),
                         joined({column::RunId, column::StartedMs, column::Id})),
           } +
           voidTracking() + recordListTable(RetestTable) + recordListTable(RepeatTable) +
           retestTriggerCreation(dialect);
}

QString versionUpdate()
{
    // Binds the version first, then the lowest version allowed to write.
    return QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE id = 1")
        .arg(VersionTable, QLatin1String(column::Version), QLatin1String(column::WritableFrom));
}

// Adds the writable-from column to a version table made without it. Until it is set, it is NULL.
QString writableFromAddition()
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER")
        .arg(VersionTable, QLatin1String(column::WritableFrom));
}

// With the column, a NULL writable-from reads as the version. For example, version 5 with no
// writable-from gives (5, 5). Without the column, both values are the version.
QString versionQuery(bool keepsWritableFrom)
{
    const QLatin1String version(column::Version);
    return QStringLiteral("SELECT %1, %2 FROM %3 WHERE id = 1")
        .arg(version,
             keepsWritableFrom
                 ? QStringLiteral("COALESCE(%1, %2)").arg(QLatin1String(column::WritableFrom), version)
                 : QString(version),
             VersionTable);
}

// On a store whose version row already exists, nothing changes.
QString versionInsertion()
{
    return QStringLiteral("INSERT INTO %1 (id, %2, %3) VALUES (1, ?, ?) ON CONFLICT (id) DO NOTHING")
        .arg(VersionTable, QLatin1String(column::Version), QLatin1String(column::WritableFrom));
}

QString recordColumns(const QString& alias)
{
    return columnNames(recordFields, alias + QLatin1Char('.')).join(QLatin1String(", "));
}

QString registerColumns()
{
    return columnNames(registerFields).join(QLatin1String(", "));
}

// Several records in one statement. A count of 2 gives two rows of 26 placeholders and expects two
// recordValues lists joined in order. A record whose id is already stored is skipped without
// error.
QString recordInsertion(qsizetype count)
{
    const QString row = QStringLiteral("(%1)").arg(placeholders(recordFields.size()));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (%4) DO NOTHING")
        .arg(RecordTable, columnNames(recordFields).join(QLatin1String(", ")),
             QStringList(count, row).join(QLatin1String(", ")), QLatin1String(column::Id));
}

QVariantList recordValues(const ModuleRecord& record)
{
    QVariantList values;
    appendFields(values, recordFields, record);
    return values;
}

// Each row is record_id, position and then the seven register fields, so a row takes nine values.
QString registerInsertion(qsizetype count)
{
    const QString row = QStringLiteral("(?, ?, %1)").arg(placeholders(registerFields.size()));
    return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES %4")
        .arg(RegisterTable, joined({column::RecordId, column::Position}), registerColumns(),
             QStringList(count, row).join(QLatin1String(", ")));
}

// Each register's position is its index in the record's list, so the key (record_id, position) is
// unique within a record.
QVariantList registerValues(const ModuleRecord& record)
{
    QVariantList values;
    for (qsizetype position = 0; position < record.registers.size(); ++position) {
        values << idText(record.id) << int(position);
        appendFields(values, registerFields, record.registers[position]);
    }
    return values;
}

// The values are bound as the record's 26 values followed by registerValues. The register part has
// no condition on the record insert, so its conflict clause is what leaves a stored record's
// registers untouched.
QString recordWithRegistersInsertion(qsizetype registerCount, const QString& channel)
{
    // A record stored before has its registers: they conflict, and stay as they are.
    const QString registers = registerCount == 0 ? QString()
                                                 : QStringLiteral(", g AS (%1 ON CONFLICT (%2) DO NOTHING)")
                                                       .arg(registerInsertion(registerCount),
                                                            joined({column::RecordId, column::Position}));
    // The version row read in the statement that writes, so that a store
    // raised to a version this program may not write stops it at once.
    const QString record = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM v WHERE v.w <= %4 "
                                          "ON CONFLICT (%5) DO NOTHING RETURNING %5")
                               .arg(RecordTable, columnNames(recordFields).join(QLatin1String(", ")),
                                    placeholders(recordFields.size()))
                               .arg(Version)
                               .arg(QLatin1String(column::Id));
    // Returns the stored version, its writable-from, and the number of notifications sent on the
    // channel. That number is 1 when the record was new and 0 when it was already stored or the
    // version stopped it.
    return QStringLiteral("WITH v (version, w) AS (%1), r AS (%2)%3 SELECT v.version, v.w, "
                          "(SELECT COUNT(pg_notify('%4', %5)) FROM r) FROM v")
        .arg(versionQuery(), record, registers, channel, QLatin1String(column::Id));
}

// The SELECT from the record table writes a void only for a record that exists. The three values
// from voidValues come first, and the record's id is bound last.
QString voidInsertion()
{
    return QStringLiteral(
               "INSERT INTO %1 (%2, voided_by, voided_ms, reason) SELECT %3, ?, ?, ? FROM %4 WHERE %3 "
               "= ? ON CONFLICT (%2) DO NOTHING")
        .arg(VoidTable, QLatin1String(column::RecordId), QLatin1String(column::Id), RecordTable);
}

QVariantList voidValues(const VoidMark& mark)
{
    return {textValue(mark.by), mark.atMs, textValue(mark.reason)};
}

// The alias v is what voidColumns and notVoidSql refer to, so those go only into a query that
// carries this join.
QString voidJoin(const QString& recordAlias)
{
    return QStringLiteral(" LEFT JOIN %1 v ON v.%2 = %3.%4")
        .arg(VoidTable, QLatin1String(column::RecordId), recordAlias, QLatin1String(column::Id));
}

QString voidColumns()
{
    return QStringLiteral("v.voided_by, v.voided_ms, v.reason AS void_reason");
}

// With the left join, a record that has no void row has a NULL record id in v.
QString notVoidSql()
{
    return QStringLiteral("v.%1 IS NULL").arg(QLatin1String(column::RecordId));
}

// Removing the record row fires the delete trigger, which clears the record's retest and repeat
// marks.
QString registerRemoval()
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(RegisterTable, QLatin1String(column::RecordId));
}

QString recordRemoval()
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(RecordTable, QLatin1String(column::Id));
}

// Void columns are located once, like the record columns. Index 1 is voided_ms. It is -1 when the
// query has no void join, and NULL when the join found no void row, and in both cases the record
// is read without a void.
ModuleRecord RecordReader::read(const QSqlQuery& row)
{
    ModuleRecord record = rowFrom(row, recordFields, positions_);
    if (voidPositions_.isEmpty()) {
        const QSqlRecord columns = row.record();
        for (const char* name : {"voided_by", "voided_ms", "void_reason"})
            voidPositions_.append(columns.indexOf(QLatin1String(name)));
    }
    // A spool's walk reads the records' own table alone.
    if (voidPositions_[1] >= 0 && !row.value(voidPositions_[1]).isNull())
        record.voided = VoidMark{.by = row.value(voidPositions_[0]).toString(),
                                 .atMs = row.value(voidPositions_[1]).toLongLong(),
                                 .reason = row.value(voidPositions_[2]).toString()};
    return record;
}

// The id's place in recordFields is found once for all readers. Its column position then comes
// from this reader's cached positions, so only the id has to be converted.
QString RecordReader::idText(const QSqlQuery& row)
{
    static const qsizetype idField =
        std::find_if(recordFields.begin(), recordFields.end(),
                     [](const Column<ModuleRecord>& field) { return qstrcmp(field.name, column::Id) == 0; }) -
        recordFields.begin();
    locate(row, recordFields, positions_);
    return row.value(positions_[idField]).toString();
}

RegisterEntry RegisterReader::read(const QSqlQuery& row)
{
    return rowFrom(row, registerFields, positions_);
}

} // namespace ardenza::records::schema
