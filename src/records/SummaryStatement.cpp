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

// Which of the records are retests; only the retests of the records' time
// are looked at, read by their own start index.
QString retestJoin(const RecordFilter& filter, QVariantList& values)
{
    using namespace schema::column;
    QString join = QStringLiteral(" LEFT JOIN %1 t ON %2 = %3")
                       .arg(schema::RetestTable, columnOf("t", RecordId), columnOf("r", Id));
    if (filter.sinceMs) {
        join += QStringLiteral(" AND %1 >= ?").arg(columnOf("t", StartedMs));
        values.append(*filter.sinceMs);
    }
    if (filter.untilMs) {
        join += QStringLiteral(" AND %1 < ?").arg(columnOf("t", StartedMs));
        values.append(*filter.untilMs);
    }
    return join;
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
    // Within a group, a unit's records are taken in start order: it passed
    // when its last one did, and it passed first time when its first one
    // there is no retest and passed.
    using namespace schema::column;
    const QString passed = QStringLiteral("'%1'").arg(statusName(RecordStatus::Passed));
    Statement statement;
    // Each piece appends its values in the order of the text: apart, since
    // the operands of a + are evaluated in no set order.
    const QString retests = retestJoin(filter, statement.values);
    const QString where = whereClause(filter, QStringLiteral("r"), statement.values);
    // The records' columns are read once, into names of the statement's own.
    statement.sql =
        QStringLiteral("WITH s AS (SELECT %1 AS g, CASE WHEN %2 = '' THEN %3 ELSE %2 END AS u, %3 AS id, "
                       "%4 AS started, %5 AS outcome, %6 AS took, CASE WHEN %7 IS NULL THEN 1 ELSE 0 END AS "
                       "first_of_all FROM %8 r")
            .arg(groupSql(grouping, offsets), columnOf("r", UnitId), columnOf("r", Id),
                 columnOf("r", StartedMs), columnOf("r", Status), columnOf("r", DurationMs),
                 columnOf("t", RecordId), schema::RecordTable) +
        schema::voidJoin(QStringLiteral("r")) + retests + where +
        // A group's records by unit in one pass: a unit's first one opens it,
        // its last one closes it. No u is '', the default at either end.
        QStringLiteral("), w AS (SELECT g, outcome, took, first_of_all, LAG(u, 1, '') OVER o <> u AS opens, "
                       "LEAD(u, 1, '') OVER o <> u AS closes") +
        dialect.durationRankSql +
        QStringLiteral(" FROM s WINDOW o AS (PARTITION BY g ORDER BY u, started, id)) SELECT g, COUNT(*), "
                       "COUNT(*) FILTER (WHERE opens), COUNT(*) FILTER (WHERE closes AND outcome = %1), "
                       "COUNT(*) FILTER (WHERE opens AND outcome = %1 AND first_of_all = 1), %2, %3, "
                       "MAX(took) FROM w GROUP BY g")
            .arg(passed, dialect.lowerMiddleDurationSql, dialect.upperMiddleDurationSql);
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
