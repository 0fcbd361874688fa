#include "records/store/SummaryStatement.h"

#include "records/store/RecordSchema.h"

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

// " AND alias.started_ms >= ? AND ..." for the filter's time.
QString timeConditions(const RecordFilter& filter, const char* alias, QVariantList& values)
{
    QString conditions;
    const QString started = columnOf(alias, schema::column::StartedMs);
    if (filter.sinceMs) {
        conditions += QStringLiteral(" AND %1 >= ?").arg(started);
        values.append(*filter.sinceMs);
    }
    if (filter.untilMs) {
        conditions += QStringLiteral(" AND %1 < ?").arg(started);
        values.append(*filter.untilMs);
    }
    return conditions;
}

// Which of the records are retests; only the retests of the records' time
// are looked at, read by their own start index.
QString retestJoin(const RecordFilter& filter, QVariantList& values)
{
    using namespace schema::column;
    return QStringLiteral(" LEFT JOIN %1 t ON %2 = %3")
               .arg(schema::RetestTable, columnOf("t", RecordId), columnOf("r", Id)) +
           timeConditions(filter, "t", values);
}

// The repeats of the records' time, read by their own start index.
QString repeatsOf(const RecordFilter& filter, QVariantList& values)
{
    const QString time = timeConditions(filter, "x", values);
    return time.isEmpty() ? schema::RepeatTable
                          : QStringLiteral("(SELECT x.%1 FROM %2 x WHERE TRUE%3)")
                                .arg(QLatin1String(schema::column::RecordId), schema::RepeatTable, time);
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

Statement summaryStatement(const RecordFilter& filter, SummaryGrouping grouping, const ZoneOffsets& offsets)
{
    // A unit is its unit id, or for a record without one the record itself.
    // Within a group, a unit's records are taken in start order: it passed
    // when its last one did, and it passed first time when its first one
    // there is no retest and passed. A unit of one record in the store (most
    // are) is that record: it counts as a unit, and passed, first time too,
    // when it did. Only the units of more than one record (the repeats) are
    // followed record by record, in a second part; the first counts every
    // record, and each duration once for the middle ones.
    using namespace schema::column;
    const QString passed = QStringLiteral("'%1'").arg(statusName(RecordStatus::Passed));
    const QString group = groupSql(grouping, offsets);
    Statement statement;
    // Each piece appends its values in the order of the text: apart, since
    // the operands of a + are evaluated in no set order.
    const QString everyRecord = whereClause(filter, QStringLiteral("r"), statement.values);
    const QString repeats = repeatsOf(filter, statement.values);
    const QString retests = retestJoin(filter, statement.values);
    const QString repeated = whereClause(filter, QStringLiteral("r"), statement.values);
    const QString records =
        schema::RecordTable + QStringLiteral(" r") + schema::voidJoin(QStringLiteral("r"));
    // The durations of a group as counts of each, and their running sums.
    statement.sql =
        QStringLiteral(
            "WITH h AS (SELECT %1 AS g, %2 AS took, COUNT(*) AS k, SUM(CASE WHEN %3 = %4 THEN 1 ELSE 0 "
            "END) AS p FROM %5")
            .arg(group, columnOf("r", DurationMs), columnOf("r", Status), passed, records) +
        everyRecord +
        QStringLiteral(
            " GROUP BY g, took), c AS (SELECT g, took, p, SUM(k) OVER (PARTITION BY g ORDER BY took ROWS "
            "UNBOUNDED PRECEDING) AS upto, CAST(SUM(k) OVER (PARTITION BY g) AS BIGINT) AS n FROM h), "
            "a AS (SELECT g, MAX(n) AS n, SUM(p) AS p, MIN(took) FILTER (WHERE upto >= (n + 1) / 2) AS "
            "lower_middle, MIN(took) FILTER (WHERE upto >= n / 2 + 1) AS upper_middle, MAX(took) AS "
            "slowest FROM c GROUP BY g), ") +
        // The repeats' records by unit in one pass: a unit's first one opens
        // it, its last one closes it. No unit id is '', the default at either end.
        QStringLiteral(
            "m AS (SELECT %1 AS g, %2 AS u, %3 AS id, %4 AS started, %5 AS outcome, CASE WHEN %6 IS "
            "NULL THEN 1 ELSE 0 END AS first_of_all FROM %7 x JOIN %8 r ON %3 = x.%9")
            .arg(group, columnOf("r", UnitId), columnOf("r", Id), columnOf("r", StartedMs),
                 columnOf("r", Status), columnOf("t", RecordId), repeats, schema::RecordTable,
                 QLatin1String(RecordId)) +
        schema::voidJoin(QStringLiteral("r")) + retests + repeated +
        QStringLiteral(
            "), w AS (SELECT g, outcome, first_of_all, LAG(u, 1, '') OVER o <> u AS opens, LEAD(u, 1, "
            "'') OVER o <> u AS closes FROM m WINDOW o AS (PARTITION BY g ORDER BY u, started, id)), "
            "mg AS (SELECT g, COUNT(*) AS n, COUNT(*) FILTER (WHERE outcome = %1) AS p, COUNT(*) FILTER "
            "(WHERE opens) AS units, COUNT(*) FILTER (WHERE closes AND outcome = %1) AS passed, COUNT(*) "
            "FILTER (WHERE opens AND outcome = %1 AND first_of_all = 1) AS first_pass FROM w GROUP BY g) "
            "SELECT a.g, a.n, a.n - COALESCE(mg.n, 0) + COALESCE(mg.units, 0), a.p - COALESCE(mg.p, 0) + "
            "COALESCE(mg.passed, 0), a.p - COALESCE(mg.p, 0) + COALESCE(mg.first_pass, 0), "
            "a.lower_middle, a.upper_middle, a.slowest FROM a LEFT JOIN mg ON mg.g = a.g")
            .arg(passed);
    return statement;
}

Statement plainGroupingStatement(const RecordFilter& filter, SummaryGrouping grouping,
                                 const ZoneOffsets& offsets)
{
    using namespace schema::column;
    Statement statement;
    const QString where = whereClause(
        {.sinceMs = filter.sinceMs, .untilMs = filter.untilMs, .includeTrial = true, .includeVoid = true},
        QStringLiteral("r"), statement.values);
    statement.sql =
        QStringLiteral("SELECT %1 AS g, COUNT(*), COUNT(DISTINCT %2), SUM(CASE WHEN %3 = '%4' THEN 1 "
                       "ELSE 0 END), MAX(%5) FROM %6 r")
            .arg(groupSql(grouping, offsets), columnOf("r", UnitId), columnOf("r", Status),
                 statusName(RecordStatus::Passed), columnOf("r", DurationMs), schema::RecordTable) +
        where + QStringLiteral(" GROUP BY g");
    return statement;
}

Statement stationsStatement(const RecordFilter& filter)
{
    RecordFilter every = filter;
    every.includeTrial = true;
    every.includeVoid = true;
    Statement statement;
    const QString where = whereClause(every, QStringLiteral("r"), statement.values);
    statement.sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 r")
                        .arg(columnOf("r", schema::column::Station), schema::RecordTable) +
                    where;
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
