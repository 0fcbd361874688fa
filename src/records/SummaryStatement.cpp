#include "records/SummaryStatement.h"

#include "records/RecordSchema.h"

#include <QDateTime>
#include <QSqlQuery>

namespace ardenza::records {
namespace {

constexpr qint64 HourMs = 3600000;
constexpr qint64 DayMs = 24 * HourMs;

// alias.column, the column's name from the schema.
QString columnOf(const char* alias, const char* column)
{
    return QStringLiteral("%1.%2").arg(QLatin1String(alias), QLatin1String(column));
}

QString groupSql(SummaryGrouping grouping, const ZoneOffsets& offsets)
{
    using namespace schema::column;
    const QString started = columnOf("r", StartedMs);
    switch (grouping) {
    case SummaryGrouping::Hour:
        return QStringLiteral("%1 / %2").arg(offsets.localTimeSql(started)).arg(HourMs);
    case SummaryGrouping::Day:
        return QStringLiteral("%1 / %2").arg(offsets.localTimeSql(started)).arg(DayMs);
    case SummaryGrouping::Station:
        return columnOf("r", Station);
    case SummaryGrouping::Slot:
        return QStringLiteral("%1 || ' on ' || %2").arg(columnOf("r", Slot), columnOf("r", Station));
    case SummaryGrouping::Profile:
        return QStringLiteral("CASE WHEN %1 = '' THEN '(no profile)' ELSE %2 || ' (' || %1 || ')' END")
            .arg(columnOf("r", ProfileSha256), columnOf("r", ProfilePath));
    }
    return {};
}

// Whether the records chosen hold every unit's first record of all: then
// that first record is the unit's earliest among them, and no unit needs
// looking up. Records until a moment hold every earlier one.
bool holdsFirstRecords(const RecordFilter& filter)
{
    return !filter.sinceMs && !filter.station && !filter.status && !filter.profile && !filter.runId;
}

QString groupName(const QVariant& key, SummaryGrouping grouping)
{
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    switch (grouping) {
    case SummaryGrouping::Hour:
        return epoch.addMSecs(key.toLongLong() * HourMs).toString(QStringLiteral("yyyy-MM-dd HH:00"));
    case SummaryGrouping::Day:
        return epoch.date().addDays(key.toLongLong()).toString(QStringLiteral("yyyy-MM-dd"));
    case SummaryGrouping::Station:
    case SummaryGrouping::Slot:
    case SummaryGrouping::Profile:
        break;
    }
    return key.toString();
}

} // namespace

Statement startSpanStatement()
{
    // Each alone, so that both stores read them off the ends of the start index.
    return {QStringLiteral("SELECT (SELECT MIN(%2) FROM %1), (SELECT MAX(%2) FROM %1)")
                .arg(schema::RecordTable, QLatin1String(schema::column::StartedMs)),
            {}};
}

Statement summaryStatement(const RecordFilter& filter, SummaryGrouping grouping, const ZoneOffsets& offsets,
                           const SqlDialect& dialect)
{
    // A unit is its unit id, or for a record without one the record itself.
    // Within a group, a unit's records are counted in start order: it
    // passed when its last one did, and it passed first time when its
    // first one there is its first record of all and passed.
    using namespace schema::column;
    const bool holdsFirsts = holdsFirstRecords(filter);
    const QString passed = QStringLiteral("'%1'").arg(statusName(RecordStatus::Passed));
    const QString firstOfAll =
        holdsFirsts ? QStringLiteral("started = first_of_unit")
                    : QStringLiteral("(unit = '' OR started = (SELECT MIN(%1) FROM %2 f WHERE %3 = w.unit))")
                          .arg(columnOf("f", StartedMs), schema::RecordTable, columnOf("f", UnitId));
    Statement statement;
    // The records' columns are read once, into names of the statement's own.
    statement.sql =
        QStringLiteral("WITH s AS (SELECT %1 AS g, CASE WHEN %2 = '' THEN %3 ELSE %2 END AS u, %2 AS unit, "
                       "%3 AS id, %4 AS started, %5 AS outcome, %6 AS took FROM %7 r")
            .arg(groupSql(grouping, offsets), columnOf("r", UnitId), columnOf("r", Id),
                 columnOf("r", StartedMs), columnOf("r", Status), columnOf("r", DurationMs),
                 schema::RecordTable) +
        whereClause(filter, QStringLiteral("r"), statement.values) +
        QStringLiteral("), w AS (SELECT g, unit, started, outcome, took, "
                       "ROW_NUMBER() OVER (PARTITION BY g, u ORDER BY started, id) AS nth_of_unit, "
                       "COUNT(*) OVER (PARTITION BY g, u) AS of_unit") +
        (holdsFirsts ? QStringLiteral(", MIN(started) OVER (PARTITION BY u) AS first_of_unit") : QString()) +
        dialect.durationRankSql +
        QStringLiteral(" FROM s) SELECT g, COUNT(*), COUNT(*) FILTER (WHERE nth_of_unit = 1), "
                       "COUNT(*) FILTER (WHERE nth_of_unit = of_unit AND outcome = %1), "
                       "COUNT(*) FILTER (WHERE nth_of_unit = 1 AND outcome = %1 AND %2), %3, %4, "
                       "MAX(took) FROM w GROUP BY g")
            .arg(passed, firstOfAll, dialect.lowerMiddleDurationSql, dialect.upperMiddleDurationSql);
    return statement;
}

SummaryRow summaryRowFrom(const QSqlQuery& query, SummaryGrouping grouping)
{
    SummaryRow row{.group = groupName(query.value(0), grouping),
                   .records = query.value(1).toInt(),
                   .units = query.value(2).toInt(),
                   .passed = query.value(3).toInt(),
                   .firstPass = query.value(4).toInt(),
                   // As the mean of the two middle ones, exactly, for an even count.
                   .medianMs = (query.value(5).toDouble() + query.value(6).toDouble()) / 2,
                   .slowestMs = query.value(7).toDouble()};
    row.failed = row.units - row.passed;
    return row;
}

} // namespace ardenza::records
