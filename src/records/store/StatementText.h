#pragma once

#include "records/query/RecordFilter.h"

#include <QString>

class QSqlDriver;

namespace ardenza::records {

// The statement with each ? replaced by its value as the driver writes the
// values it binds: Qt's PostgreSQL driver sends bound values the same way,
// in the text of an EXECUTE, so this is as safe, and costs the server one
// round trip where PREPARE, EXECUTE and DEALLOCATE cost three. The text
// holds no ? but the placeholders.
QString statementText(const QSqlDriver& driver, const Statement& statement);

} // namespace ardenza::records
