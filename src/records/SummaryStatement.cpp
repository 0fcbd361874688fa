#include "records/SummaryStatement.h"

#include "records/RecordSchema.h"

#include <QDateTime>
#include <QSqlQuery>

namespace ardenza::records {
namespace {

constexpr qint64 HourMs = 3600000;
constexpr qint64 DayMs = 24 * HourMs;

QString groupSql(SummaryGrouping grouping, const ZoneOffsets& offsets)
{
    switch (grouping) {
    case SummaryGrouping::Hour:
        return QStringLiteral("%1 / %2")
            .arg(offsets.localTimeSql(QStringLiteral("r.started_ms")))
            .arg(HourMs);
    case SummaryGrouping::Day:
        return QStringLiteral("%1 / %2").arg(offsets.localTimeSql(QStringLiteral("r.started_ms"))).arg(DayMs);
    case SummaryGrouping::Station:
        return QStringLiteral("r.station");
    case SummaryGrouping::Slot:
        return QStringLiteral("r.slot || ' on ' || r.station");
    case SummaryGrouping::Profile:
        return QStringLiteral("CASE WHEN r.profile_sha256 = '' THEN '(no profile)' ELSE "
                              "r.profile_path || ' (' || r.profile_sha256 || ')' END");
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
    return {QStringLiteral("SELECT (SELECT MIN(started_ms) FROM %1), (SELECT MAX(started_ms) FROM %1)")
                .arg(schema::RecordTable),
            {}};
}

Statement summaryStatement(const RecordFilter& filter, SummaryGrouping grouping, const ZoneOffsets& offsets,
                           const SqlDialect& dialect)
{
    // A unit is its unit id, or for a record without one the record itself.
    // Within a group, a unit's records are counted in start order: it
    // passed when its last one did, and it passed first time when its
    // first one there is its first record of all and passed.
    const bool holdsFirsts = holdsFirstRecords(filter);
    const QString passed = QStringLiteral("'%1'").arg(statusName(RecordStatus::Passed));
    const QString firstOfAll =
        holdsFirsts
            ? QStringLiteral("started_ms = first_of_unit")
            : QStringLiteral("(unit_id = '' OR started_ms = (SELECT MIN(f.started_ms) FROM %1 f WHERE "
                             "f.unit_id = w.unit_id))")
                  .arg(schema::RecordTable);
    Statement statement;
    statement.sql =
        QStringLiteral(
            "WITH s AS (SELECT %1 AS g, CASE WHEN r.unit_id = '' THEN r.id ELSE r.unit_id END AS u, "
            "r.unit_id, r.id, r.started_ms, r.status, r.duration_ms FROM %2 r")
            .arg(groupSql(grouping, offsets), schema::RecordTable) +
        whereClause(filter, QStringLiteral("r"), statement.values) +
        QStringLiteral("), w AS (SELECT g, unit_id, started_ms, status, duration_ms, "
                       "ROW_NUMBER() OVER (PARTITION BY g, u ORDER BY started_ms, id) AS nth_of_unit, "
                       "COUNT(*) OVER (PARTITION BY g, u) AS of_unit") +
        (holdsFirsts ? QStringLiteral(", MIN(started_ms) OVER (PARTITION BY u) AS first_of_unit")
                     : QString()) +
        dialect.durationRankSql +
        QStringLiteral(" FROM s) SELECT g, COUNT(*), COUNT(*) FILTER (WHERE nth_of_unit = 1), "
                       "COUNT(*) FILTER (WHERE nth_of_unit = of_unit AND status = %1), "
                       "COUNT(*) FILTER (WHERE nth_of_unit = 1 AND status = %1 AND %2), %3, %4, "
                       "MAX(duration_ms) FROM w GROUP BY g")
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
