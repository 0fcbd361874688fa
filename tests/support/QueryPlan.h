#pragma once

#include "records/query/RecordFilter.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

// The plan a store's own database makes for one of the records statements,
// a line a step; empty with the reason in *error when it could not say.
namespace ardenza::testing {

inline QStringList queryPlan(const QSqlDatabase& db, const records::Statement& statement, QString* error)
{
    QSqlQuery query(db);
    QStringList plan;
    const auto failed = [&] {
        *error = query.lastError().text();
        return QStringList();
    };
    if (db.driverName() == QLatin1String("QSQLITE")) {
        if (!query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql))
            return failed();
        for (const QVariant& value : statement.values)
            query.addBindValue(value);
        if (!query.exec())
            return failed();
        while (query.next())
            plan.append(query.value(3).toString());
        return plan;
    }
    // PostgreSQL explains no prepared statement of a client, so the statement
    // is prepared on the server and its execution explained, with the values
    // as the driver writes them.
    QString sql;
    int parameter = 0;
    for (const QChar c : statement.sql)
        sql += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++parameter) : QString(c);
    QStringList values;
    for (const QVariant& value : statement.values) {
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        values.append(db.driver()->formatValue(field));
    }
    if (!query.exec(QStringLiteral("PREPARE probe AS ") + sql))
        return failed();
    const bool explained = query.exec(
        QStringLiteral("EXPLAIN EXECUTE probe") +
        (values.isEmpty() ? QString()
                          : QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')')));
    while (explained && query.next())
        plan.append(query.value(0).toString());
    if (!explained)
        failed();
    QSqlQuery(db).exec(QStringLiteral("DEALLOCATE probe"));
    return plan;
}

} // namespace ardenza::testing
