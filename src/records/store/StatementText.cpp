/*
 * Inlines each ? of the SQL with the next value in order, written the way the driver formats a
 * field of that value's type, so the values must follow the order of the placeholders in the text.
 */
#include "records/store/StatementText.h"

#include <QSqlDriver>
#include <QSqlField>

namespace ardenza::records {

QString statementText(const QSqlDriver& driver, const Statement& statement)
{
    QString text;
    text.reserve(statement.sql.size());
    qsizetype next = 0;
    for (const QChar c : statement.sql) {
        if (c != QLatin1Char('?')) {
            text += c;
            continue;
        }
        const QVariant& value = statement.values.at(next++);
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        text += driver.formatValue(field);
    }
    return text;
}

} // namespace ardenza::records
