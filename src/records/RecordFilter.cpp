#include "records/RecordFilter.h"

#include "records/RecordSchema.h"

#include <QRegularExpression>
#include <QStringList>

namespace ardenza::records {

bool isSha256(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

namespace {

// " WHERE ..." for the filter, or nothing; alias names the records table.
QString whereClause(const RecordFilter& filter, const QString& alias, QVariantList& values)
{
    QStringList conditions;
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
    if (filter.profile && isSha256(*filter.profile))
        require("profile_sha256 = ?", filter.profile->toLower());
    else if (filter.profile)
        require("profile_path = ?", schema::textValue(*filter.profile));
    if (filter.runId)
        require("run_id = ?", schema::idText(*filter.runId));
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

} // namespace

Statement listStatement(const RecordFilter& filter)
{
    Statement statement;
    statement.sql = QStringLiteral("SELECT %1 FROM %2 r")
                        .arg(schema::recordColumns(QStringLiteral("r")), schema::RecordTable) +
                    whereClause(filter, QStringLiteral("r"), statement.values) +
                    QStringLiteral(" ORDER BY r.started_ms DESC, r.id DESC");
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
    return {QStringLiteral("SELECT %1 FROM %2 WHERE record_id = ? ORDER BY position")
                .arg(schema::registerColumns(), schema::RegisterTable),
            {schema::idText(id)}};
}

Statement summaryStatement(const RecordFilter& filter)
{
    // A record without a unit id stands for a unit of its own, so it is
    // its unit's first record.
    Statement statement;
    statement.sql =
        QStringLiteral(
            "SELECT r.id, r.unit_id, r.started_ms, CASE WHEN r.unit_id = '' THEN r.started_ms ELSE "
            "(SELECT MIN(f.started_ms) FROM %1 f WHERE f.unit_id = r.unit_id) END, r.status, "
            "r.duration_ms, r.station, r.slot, r.profile_sha256, r.profile_path FROM %1 r")
            .arg(schema::RecordTable) +
        whereClause(filter, QStringLiteral("r"), statement.values) +
        QStringLiteral(" ORDER BY r.started_ms, r.id");
    return statement;
}

} // namespace ardenza::records
