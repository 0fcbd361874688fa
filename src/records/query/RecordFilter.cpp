/*
 * Builds SQL statements whose placeholders and bound values line up in order, for listing records,
 * reading one record and its registers, and looking up ids. whereClause turns each set field of a
 * RecordFilter into one condition joined by AND, appending that condition's value as it goes;
 * listStatement places it between the void join and the ordering. Table and column names come from
 * schema and are written into the text, while every value that comes from a filter or id is bound.
 */
#include "records/query/RecordFilter.h"

#include "records/store/RecordSchema.h"

#include <QRegularExpression>
#include <QStringList>

namespace ardenza::records {

bool isSha256(const QString& text)
{
    // Anchored at both ends, so only exactly 64 hex digits of either case match.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

QString whereClause(const RecordFilter& filter, const QString& alias, QVariantList& values)
{
    using namespace schema;
    QStringList conditions;
    // With alias "r" each column is written as "r." followed by its name, so conditions stay
    // unambiguous after the void join.
    const auto named = [&alias](const char* name) { return alias + QLatin1Char('.') + QLatin1String(name); };
    // Appending the condition and its value together keeps each placeholder at the position of its
    // value.
    const auto require = [&](const char* name, const char* comparison, const QVariant& value) {
        conditions.append(named(name) + QLatin1Char(' ') + QLatin1String(comparison) + QStringLiteral(" ?"));
        values.append(value);
    };
    // Since is inclusive and Until exclusive: the range is from sinceMs up to but not including
    // untilMs.
    if (filter.sinceMs)
        require(column::StartedMs, ">=", *filter.sinceMs);
    if (filter.untilMs)
        require(column::StartedMs, "<", *filter.untilMs);
    if (filter.unitId)
        require(column::UnitId, "=", textValue(*filter.unitId));
    if (filter.station)
        require(column::Station, "=", textValue(*filter.station));
    if (filter.status)
        require(column::Status, "=", statusName(*filter.status));
    // A 64-digit hex profile is matched against the hash column lowercased, so either case finds
    // it; any other text is compared with the recorded path.
    if (filter.profile && isSha256(*filter.profile))
        require(column::ProfileSha256, "=", filter.profile->toLower());
    else if (filter.profile)
        require(column::ProfilePath, "=", textValue(*filter.profile));
    if (filter.runId)
        require(column::RunId, "=", idText(*filter.runId));
    // As the start index orders them, so that a page begins in the index.
    const auto beyond = [&](const RecordPosition& position, const char* comparison) {
        // The row-value comparison orders by start first and id second, so records that share a
        // start are split by id: before (1000, B) keeps (999, any id) and (1000, A) with A below
        // B, and drops (1000, B).
        conditions.append(QStringLiteral("(%1, %2) %3 (?, ?)")
                              .arg(named(column::StartedMs), named(column::Id), QLatin1String(comparison)));
        values << position.startedMs << idText(position.id);
    };
    if (filter.before)
        beyond(*filter.before, "<");
    if (filter.after)
        beyond(*filter.after, ">");
    // This condition and the void one below bind no value.
    if (!filter.includeTrial)
        conditions.append(named(column::Trial) + QStringLiteral(" = 0"));
    if (!filter.includeVoid)
        conditions.append(notVoidSql());
    // An empty string with no conditions, so callers can append it to their SQL unchanged.
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

Statement listStatement(const RecordFilter& filter, ListFrom from)
{
    Statement statement;
    // Both sort keys take the same direction, so the order matches the one the before and after
    // positions compare by.
    const QLatin1String order(from == ListFrom::Newest ? "DESC" : "ASC");
    statement.sql =
        QStringLiteral("SELECT %1, %2 FROM %3 r")
            .arg(schema::recordColumns(QStringLiteral("r")), schema::voidColumns(), schema::RecordTable) +
        schema::voidJoin(QStringLiteral("r")) + whereClause(filter, QStringLiteral("r"), statement.values) +
        QStringLiteral(" ORDER BY r.%1 %3, r.%2 %3")
            .arg(QLatin1String(schema::column::StartedMs), QLatin1String(schema::column::Id), order);
    // The limit's value is bound last, after all those of the WHERE clause.
    if (filter.limit) {
        statement.sql += QStringLiteral(" LIMIT ?");
        statement.values.append(*filter.limit);
    }
    return statement;
}

Statement earliestStartStatement(const QStringList& ids)
{
    // One placeholder for each id, joined by commas, with the ids bound in list order.
    Statement statement{QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3 IN (%4)")
                            .arg(QLatin1String(schema::column::StartedMs), schema::RecordTable,
                                 QLatin1String(schema::column::Id),
                                 QStringList(ids.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                        {}};
    for (const QString& id : ids)
        statement.values.append(id);
    return statement;
}

Statement storedSinceStatement(const StoredMark& mark)
{
    using namespace schema;
    // Four values in one row: the earliest start among records with a rowid beyond mark.records,
    // the records table's last rowid, the earliest start among records whose void row is beyond
    // mark.voids, and the voids table's last rowid. The two bound values fill the two placeholders
    // in that order.
    return {QStringLiteral("SELECT (SELECT MIN(%1) FROM %2 WHERE rowid > ?), (SELECT MAX(rowid) FROM %2), "
                           "(SELECT MIN(r.%1) FROM %3 v JOIN %2 r ON r.%4 = v.%5 WHERE v.rowid > ?), "
                           "(SELECT MAX(rowid) FROM %3)")
                .arg(QLatin1String(column::StartedMs), RecordTable, VoidTable, QLatin1String(column::Id),
                     QLatin1String(column::RecordId)),
            {mark.records, mark.voids}};
}

Statement recordStatement(const QUuid& id)
{
    // The same columns and void join as listStatement, narrowed to one id.
    return {QStringLiteral("SELECT %1, %2 FROM %3 r%4 WHERE r.%5 = ?")
                .arg(schema::recordColumns(QStringLiteral("r")), schema::voidColumns(), schema::RecordTable,
                     schema::voidJoin(QStringLiteral("r")), QLatin1String(schema::column::Id)),
            {schema::idText(id)}};
}

Statement recordCount(const QUuid& id)
{
    return {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                .arg(schema::RecordTable, QLatin1String(schema::column::Id)),
            {schema::idText(id)}};
}

Statement registersStatement(const QUuid& id)
{
    // Registers come back in their position order.
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                .arg(schema::registerColumns(), schema::RegisterTable,
                     QLatin1String(schema::column::RecordId), QLatin1String(schema::column::Position)),
            {schema::idText(id)}};
}

Statement recordIdPrefixStatement(const QString& prefix, int limit)
{
    QString pattern = prefix;
    // Backslashes are escaped first, so those added for % and _ are not doubled afterwards: "a_b"
    // becomes "a\_b" and then the pattern "a\_b%".
    pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return {QStringLiteral("SELECT %1 FROM %2 WHERE %1 LIKE ? ESCAPE '\\' ORDER BY %1 LIMIT ?")
                .arg(QLatin1String(schema::column::Id), schema::RecordTable),
            {pattern + QLatin1Char('%'), limit}};
}

} // namespace ardenza::records
