/*
 * Turns a RecordFilter into parameterised SQL for the record tables. whereClause adds one
 * condition per field that is set, together with its bound value in the same order, and
 * listStatement wraps it with the column list, newest-first ordering and an optional limit.
 * recordStatement and registersStatement fetch one record, and its registers, by id. The before
 * cursor matches the descending order, so the next page starts just past the last record shown.
 */
#include "records/RecordFilter.h"

#include "records/RecordSchema.h"

#include <QRegularExpression>
#include <QStringList>

namespace ardenza::records {

// Exactly 64 hex digits in either case; any other text, including a shorter hash, is taken as a
// path.
bool isSha256(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

QString whereClause(const RecordFilter& filter, const QString& alias, QVariantList& values)
{
    QStringList conditions;
    // Each condition and its value are appended together, which keeps placeholders and bound
    // values in the same order.
    const auto require = [&](const char* condition, const QVariant& value) {
        conditions.append(alias + QLatin1Char('.') + QLatin1String(condition));
        values.append(value);
    };
    if (filter.sinceMs)
        require("started_ms >= ?", *filter.sinceMs);
    if (filter.untilMs)
        require("started_ms < ?", *filter.untilMs);
    if (filter.unitId)
        require("unit_id = ?", schema::textValue(*filter.unitId));
    if (filter.station)
        require("station = ?", schema::textValue(*filter.station));
    if (filter.status)
        require("status = ?", statusName(*filter.status));
    // A profile that looks like a SHA-256 is matched against the stored hash in lower case; any
    // other text is matched against the stored path. Example: 64 hex digits in upper case match
    // profile_sha256 in lower case.
    if (filter.profile && isSha256(*filter.profile))
        require("profile_sha256 = ?", filter.profile->toLower());
    else if (filter.profile)
        require("profile_path = ?", schema::textValue(*filter.profile));
    if (filter.runId)
        require("run_id = ?", schema::idText(*filter.runId));
    if (filter.before) {
        // As the start index orders them, so that a page begins in the index.
        conditions.append(QStringLiteral("(%1.started_ms, %1.id) < (?, ?)").arg(alias));
        // Row-value comparison: with before at (1000, X), rows that started earlier remain, and so
        // do rows that started at 1000 with an id text below X.
        values << filter.before->startedMs << schema::idText(filter.before->id);
    }
    // A filter with no fields set gives an empty string, so the statement has no WHERE clause.
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

Statement listStatement(const RecordFilter& filter)
{
    Statement statement;
    statement.sql = QStringLiteral("SELECT %1 FROM %2 r")
                        .arg(schema::recordColumns(QStringLiteral("r")), schema::RecordTable) +
                    whereClause(filter, QStringLiteral("r"), statement.values) +
                    QStringLiteral(" ORDER BY r.started_ms DESC, r.id DESC");
    // The limit is bound after every WHERE value, matching the place of its placeholder at the end
    // of the statement.
    if (filter.limit) {
        statement.sql += QStringLiteral(" LIMIT ?");
        statement.values.append(*filter.limit);
    }
    return statement;
}

Statement recordStatement(const QUuid& id)
{
    return {QStringLiteral("SELECT %1 FROM %2 r WHERE r.id = ?")
                .arg(schema::recordColumns(QStringLiteral("r")), schema::RecordTable),
            {schema::idText(id)}};
}

Statement registersStatement(const QUuid& id)
{
    // Ordering by position returns the registers in the order they were written.
    return {QStringLiteral("SELECT %1 FROM %2 WHERE record_id = ? ORDER BY position")
                .arg(schema::registerColumns(), schema::RegisterTable),
            {schema::idText(id)}};
}

} // namespace ardenza::records
