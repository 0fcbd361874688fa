#pragma once

#include "records/connection/StoreLocation.h"

#include <QList>
#include <QSet>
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

// Stores of each count of records, made with SQL: records summary through
// ardenza-cli and the board's questions, each against the same statement
// run by the store's own client, and the plans of the statements; in each
// kind of store of kinds.
void queriesOverManyRecords(const QString& cliProgram, testing::PostgresServer& server,
                            const QList<int>& counts, const QSet<records::StoreKind>& kinds);

} // namespace ardenza::bench
