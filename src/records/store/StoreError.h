#pragma once

#include <QString>

// Why a store did not do what was asked.
namespace ardenza::records {

enum class StoreFailure {
    Unavailable, // for now: not reachable, locked, full, refused the statement
    Refused,     // for good, until someone acts: not a database, a newer schema, a login the server refuses
};

struct StoreError {
    StoreFailure failure = StoreFailure::Unavailable;
    QString message; // names the store, password masked, and the reason
    // SQLite found the file is not, or no longer, a whole database
    // (SQLITE_CORRUPT, SQLITE_NOTADB): Refused, and what a spool is set aside for.
    bool damaged = false;
    // A statement ran past the store's limit (RecordStore::setStatementLimit): Unavailable.
    bool overTime = false;
};

} // namespace ardenza::records
