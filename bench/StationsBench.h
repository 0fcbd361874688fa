#pragma once

#include <QString>

namespace ardenza::testing {
class PostgresServer;
}

namespace ardenza::bench {

// Fifty stations each storing a record a second for a minute into one
// PostgreSQL store, with pages of the board open on it and without: the
// board's queries a second and the server's CPU.
void stationsWithTheBoard(const QString& cliProgram, testing::PostgresServer& server,
                          const QString& database);

} // namespace ardenza::bench
