#pragma once

#include "records/connection/StoreLocation.h"

class QSqlDatabase;

// What a Qt SQL connection to a store needs beyond its location's parts.
namespace ardenza::records {

// Gives a PostgreSQL connection the server, database, user and options of the
// location; applicationName is what the server's activity list shows.
void configurePostgres(QSqlDatabase& db, const StoreLocation& location, const QString& applicationName);

// On an open PostgreSQL connection: what the server says besides the answers
// (a NOTICE, or the FATAL it sends as it ends the session) goes to the logging
// category ardenza.records at debug level, not as libpq's own line on
// standard error. A store's failures are told by the records' own messages.
void quietServerNotices(const QSqlDatabase& db);
} // namespace ardenza::records
