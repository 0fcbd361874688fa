#pragma once

#include "records/connection/StoreLocation.h"

#include <chrono>

class QSqlDatabase;
class QSqlError;

// How long one statement of a connection may run before the store ends it:
// PostgreSQL by its own statement_timeout, SQLite through its progress
// handler, which looks at the clock every thousand steps of a statement
// since its start (begin()). No limit (zero) leaves the connection as it is.
namespace ardenza::records {

class StatementLimit {
public:
    StatementLimit() = default;
    StatementLimit(const StatementLimit&) = delete; // SQLite's handler knows it by its address
    StatementLimit& operator=(const StatementLimit&) = delete;

    std::chrono::milliseconds limit() const { return limit_; }
    void setLimit(std::chrono::milliseconds limit) { limit_ = limit; }
    // On a connection just opened; false when it cannot take the limit.
    bool apply(QSqlDatabase& db, StoreKind kind);
    // A statement of the connection starts now.
    void begin();
    // The statement failed because the limit ended it.
    static bool ended(const QSqlError& error, StoreKind kind);

private:
    static int pastDeadline(void* self);

    std::chrono::milliseconds limit_{};
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

} // namespace ardenza::records
