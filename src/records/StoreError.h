#pragma once

#include <QString>

// Why a store did not do what was asked.
namespace ardenza::records {

enum class StoreFailure {
    Unavailable, // for now: not reachable, locked, full, refused the statement
    Refused,     // for good, until someone acts: not a database, a newer schema
};

struct StoreError {
    StoreFailure failure = StoreFailure::Unavailable;
    QString message; // names the store, password masked, and the reason
};

} // namespace ardenza::records
