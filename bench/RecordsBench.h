#pragma once

#include <QString>

namespace ardenza::testing {
class PostgresServer;
}

// What keeping records costs: production mode with and without them, and
// the queries over a store of many records, each in SQLite and in PostgreSQL.
namespace ardenza::bench {

// apply --loop on eight modules at once, records off, in SQLite and in
// PostgreSQL; profile differs from a fresh module in every register.
void loopWithRecords(const QString& simProgram, const QString& cliProgram, const QString& profile,
                     testing::PostgresServer& server);

// records summary --by day and records --unit ID through ardenza-cli over
// count records in each store, and the plans of their statements.
void queriesOverManyRecords(const QString& cliProgram, testing::PostgresServer& server, int count);

} // namespace ardenza::bench
