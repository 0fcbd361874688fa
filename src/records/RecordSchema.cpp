/*
 * Describes the records and registers tables once, as lists of column names and member pointers,
 * and derives the rest from those lists: CREATE statements, column lists, insert placeholders and
 * values, and reading a row back into a struct. A std::visit over each member pointer picks the
 * SQL type, the conversion to a bound value and the conversion back, so a field added to a list is
 * created, written and read with no further code. The order of each list is the order of the
 * selected columns and of the bound values, which rowFrom relies on when it reads by index.
 */
#include "records/RecordSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

namespace ardenza::records::schema {
namespace {

// Ties a column name to a pointer to member. The variant lists each member type the tables use; a
// new type needs a sqlType branch and a fromSql overload.
template <typename Row> struct Column {
    const char* name;
    std::variant<QString Row::*, int Row::*, qint64 Row::*, double Row::*, QByteArray Row::*, QUuid Row::*,
                 QStringList Row::*, RecordStatus Row::*, quint8 Row::*, std::optional<quint8> Row::*>
        member;
};

// This order is the order of recordColumns, of recordValues and of the query columns that rowFrom
// reads by position.
const auto recordFields = std::to_array<Column<ModuleRecord>>({
    {"id", &ModuleRecord::id},
    {"run_id", &ModuleRecord::runId},
    {"tool_version", &ModuleRecord::toolVersion},
    {"station", &ModuleRecord::station},
    {"operator_name", &ModuleRecord::operatorName},
    {"slot", &ModuleRecord::slot},
    {"slot_position", &ModuleRecord::slotPosition},
    {"device", &ModuleRecord::device},
    {"by_path", &ModuleRecord::byPath},
    {"adapter_vid", &ModuleRecord::adapterVendorId},
    {"adapter_pid", &ModuleRecord::adapterProductId},
    {"adapter_serial", &ModuleRecord::adapterSerial},
    {"adapter_driver", &ModuleRecord::adapterDriver},
    {"latency_timer_ms", &ModuleRecord::latencyTimerMs},
    {"line_speed", &ModuleRecord::lineSpeed},
    {"unit_id", &ModuleRecord::unitId},
    {"profile_path", &ModuleRecord::profilePath},
    {"profile_sha256", &ModuleRecord::profileSha256},
    {"profile_bytes", &ModuleRecord::profileBytes},
    {"overrides", &ModuleRecord::overrides},
    {"started_ms", &ModuleRecord::startedMs},
    {"duration_ms", &ModuleRecord::durationMs},
    {"status", &ModuleRecord::status},
    {"exit_code", &ModuleRecord::exitCode},
    {"message", &ModuleRecord::message},
});

// Register rows also begin with record_id and position, which the statements add ahead of these
// columns.
const auto registerFields = std::to_array<Column<RegisterEntry>>({
    {"name", &RegisterEntry::name},
    {"address", &RegisterEntry::address},
    {"value_expected", &RegisterEntry::expected},
    {"value_before", &RegisterEntry::before},
    {"value_after", &RegisterEntry::after},
    {"attempts", &RegisterEntry::attempts},
    {"result", &RegisterEntry::result},
});

// Only the optional byte is a nullable INTEGER, and the bytes column takes the dialect's type.
// Every other column is NOT NULL; QUuid, QStringList and RecordStatus fall through to TEXT NOT
// NULL.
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
    else
        return QStringLiteral("TEXT NOT NULL");
}

// A null QString goes out as empty text, since text columns are NOT NULL.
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
    // A string list is stored as compact JSON array text, such as ["a","b"].
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
}
QVariant toSql(RecordStatus value)
{
    return statusName(value);
}
QVariant toSql(const std::optional<quint8>& value)
{
    // An absent value binds an int-typed variant built with no value in place of a number.
    return value ? QVariant(int(*value)) : QVariant(QMetaType::fromType<int>());
}
QVariant toSql(quint8 value)
{
    return int(value);
}
// The remaining member types (int, qint64, double, QByteArray) bind as they are.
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
    // Text that is not a valid id gives a null QUuid.
    field = QUuid(value.toString());
}
void fromSql(const QVariant& value, QStringList& field)
{
    // Text that is not a JSON array gives an empty list.
    field.clear();
    for (const QJsonValue& item : QJsonDocument::fromJson(value.toString().toUtf8()).array())
        field.append(item.toString());
}
void fromSql(const QVariant& value, RecordStatus& field)
{
    // A status name that is not known reads back as Failed.
    field = statusNamed(value.toString()).value_or(RecordStatus::Failed);
}
void fromSql(const QVariant& value, std::optional<quint8>& field)
{
    // A SQL null reads back as absent; any other value is cut to 8 bits.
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

// Instantiates sqlType for the type of the member the variant holds. Example:
// &ModuleRecord::startedMs is a qint64, giving BIGINT NOT NULL.
template <typename Row> QString columnType(const Column<Row>& column, const SqlDialect& dialect)
{
    return std::visit(
        [&](auto member) {
            return sqlType<std::remove_cvref_t<decltype(std::declval<Row&>().*member)>>(dialect);
        },
        column.member);
}

// Gives "name TYPE" pairs, joined by commas in list order.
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

// placeholders(3) gives "?, ?, ?".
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

// Reads column i into field i, so the query must select the columns in the list's order, as
// recordColumns and registerColumns give them.
template <typename Row, std::size_t N>
Row rowFrom(const QSqlQuery& query, const std::array<Column<Row>, N>& fields)
{
    Row row;
    for (std::size_t i = 0; i < N; ++i)
        std::visit([&](auto member) { fromSql(query.value(int(i)), row.*member); }, fields[i].member);
    return row;
}

} // namespace

// A null QString becomes an empty one, so it binds as text rather than SQL NULL.
QVariant textValue(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Ids are stored as text without braces.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// The version table holds a single row, kept single by the check on id = 1.
QStringList creationStatements(const SqlDialect& dialect)
{
    const QString index = QStringLiteral("CREATE INDEX IF NOT EXISTS %1_%2 ON %1 (%3)");
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY CHECK (id = 1), "
                       "version INTEGER NOT NULL)")
            .arg(VersionTable),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (id))")
            .arg(RecordTable, columnDefinitions(recordFields, dialect)),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (record_id TEXT NOT NULL, position INTEGER NOT NULL, %2, "
            "PRIMARY KEY (record_id, position), FOREIGN KEY (record_id) REFERENCES %3 (id))")
            .arg(RegisterTable, columnDefinitions(registerFields, dialect), RecordTable),
        // Each ends in the order the queries sort by, so that the newest few
        // are read straight from the index.
        index.arg(RecordTable, QStringLiteral("started"), QStringLiteral("started_ms, id")),
        index.arg(RecordTable, QStringLiteral("unit"), QStringLiteral("unit_id, started_ms, id")),
        index.arg(RecordTable, QStringLiteral("station"), QStringLiteral("station, started_ms, id")),
        index.arg(RecordTable, QStringLiteral("run"), QStringLiteral("run_id, started_ms, id")),
    };
}

// Adds each column introduced after version from, giving the value that old rows take, then sets
// the stored version to Version. Example: from 1 adds the three version-2 columns, while from 2
// adds none and only updates the version.
QStringList migrationStatements(int from, const SqlDialect& dialect)
{
    struct Added {
        int version; // the version that has it first
        const char* column;
        const char* oldRows; // what the records made before it hold
    };
    // Records of version 1 knew neither the adapter's timer nor the line's speed.
    constexpr std::array<Added, 3> added{
        {{2, "adapter_driver", "''"}, {2, "latency_timer_ms", "NULL"}, {2, "line_speed", "0"}}};
    QStringList statements;
    for (const Added& column : added) {
        if (column.version <= from)
            continue;
        // The type comes from recordFields, so it matches what a new table would create; each name
        // in added must appear in recordFields.
        const auto field =
            std::find_if(recordFields.begin(), recordFields.end(),
                         [&](const Column<ModuleRecord>& f) { return qstrcmp(f.name, column.column) == 0; });
        const QString type = columnType(*field, dialect);
        statements.append(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 DEFAULT %4")
                .arg(RecordTable, QLatin1String(column.column), type, QLatin1String(column.oldRows)));
    }
    statements.append(
        QStringLiteral("UPDATE %1 SET version = %2 WHERE id = 1").arg(VersionTable).arg(Version));
    return statements;
}

QString versionQuery()
{
    return QStringLiteral("SELECT version FROM %1 WHERE id = 1").arg(VersionTable);
}

// Inserts the version only when none is stored, leaving an existing one for the migration to read.
QString versionInsertion()
{
    return QStringLiteral("INSERT INTO %1 (id, version) VALUES (1, ?) ON CONFLICT (id) DO NOTHING")
        .arg(VersionTable);
}

QString recordColumns(const QString& alias)
{
    return columnNames(recordFields, alias + QLatin1Char('.')).join(QLatin1String(", "));
}

QString registerColumns()
{
    return columnNames(registerFields).join(QLatin1String(", "));
}

// Makes count rows of placeholders in one statement; a row whose id already exists is skipped.
QString recordInsertion(qsizetype count)
{
    const QString row = QStringLiteral("(%1)").arg(placeholders(recordFields.size()));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (id) DO NOTHING")
        .arg(RecordTable, columnNames(recordFields).join(QLatin1String(", ")),
             QStringList(count, row).join(QLatin1String(", ")));
}

QVariantList recordValues(const ModuleRecord& record)
{
    QVariantList values;
    appendFields(values, recordFields, record);
    return values;
}

// Each row starts with two placeholders for record_id and position, then one for each register
// field, in the order registerValues supplies them.
QString registerInsertion(qsizetype count)
{
    const QString row = QStringLiteral("(?, ?, %1)").arg(placeholders(registerFields.size()));
    return QStringLiteral("INSERT INTO %1 (record_id, position, %2) VALUES %3")
        .arg(RegisterTable, registerColumns(), QStringList(count, row).join(QLatin1String(", ")));
}

// position is the index in record.registers, so ordering by position reads the registers back in
// this order.
QVariantList registerValues(const ModuleRecord& record)
{
    QVariantList values;
    for (qsizetype position = 0; position < record.registers.size(); ++position) {
        values << idText(record.id) << int(position);
        appendFields(values, registerFields, record.registers[position]);
    }
    return values;
}

// One statement inserts the record and its registers, and notifies channel with the id only when
// the record row was new, because RETURNING yields nothing on a conflict. The bound values must be
// the record's values followed by those of registerCount registers.
QString recordWithRegistersInsertion(qsizetype registerCount, const QString& channel)
{
    // A record stored before has its registers: they conflict, and stay as they are.
    const QString registers = registerCount == 0
                                  ? QString()
                                  : QStringLiteral(", g AS (%1 ON CONFLICT (record_id, position) DO NOTHING)")
                                        .arg(registerInsertion(registerCount));
    return QStringLiteral("WITH r AS (%1 RETURNING id)%2 SELECT pg_notify('%3', id) FROM r")
        .arg(recordInsertion(), registers, channel);
}

// Register rows refer to their record through a foreign key.
QString registerRemoval()
{
    return QStringLiteral("DELETE FROM %1 WHERE record_id = ?").arg(RegisterTable);
}

QString recordRemoval()
{
    return QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(RecordTable);
}

// Expects a query that selects recordColumns in order.
ModuleRecord recordFrom(const QSqlQuery& query)
{
    return rowFrom(query, recordFields);
}

// Expects a query that selects registerColumns in order.
RegisterEntry registerFrom(const QSqlQuery& query)
{
    return rowFrom(query, registerFields);
}

} // namespace ardenza::records::schema
