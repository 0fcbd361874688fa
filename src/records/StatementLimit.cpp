/*
 * Bounds how long one statement may run. apply sets this up once per connection: PostgreSQL
 * through its own statement_timeout, SQLite through a progress handler that checks a deadline.
 * begin must reset that deadline before each statement, and ended tells a timed-out statement's
 * error from other errors.
 */
#include "records/StatementLimit.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace ardenza::records {
namespace {

constexpr int StepsBetweenLooks = 1000;
constexpr auto PostgresCanceled = "57014"; // query_canceled, which statement_timeout gives

} // namespace

bool StatementLimit::apply(QSqlDatabase& db, StoreKind kind)
{
    // A zero or negative limit means no limit, which counts as success.
    if (limit_ <= std::chrono::milliseconds::zero())
        return true;
    if (kind == StoreKind::Postgresql)
        return QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = %1").arg(limit_.count()));
    // Qt's SQLite driver hands out the sqlite3* of Debian's libsqlite3, which this links too.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return false;
    // SQLite calls pastDeadline every 1000 virtual-machine steps with this pointer, so this object
    // must outlive the connection's statements.
    sqlite3_progress_handler(connection, StepsBetweenLooks, &StatementLimit::pastDeadline, this);
    return true;
}

void StatementLimit::begin()
{
    if (limit_ > std::chrono::milliseconds::zero())
        deadline_ = std::chrono::steady_clock::now() + limit_;
}

bool StatementLimit::ended(const QSqlError& error, StoreKind kind)
{
    if (kind == StoreKind::Postgresql)
        return error.nativeErrorCode() == QLatin1String(PostgresCanceled);
    bool number = false;
    // Masking with 0xff reduces an extended SQLite code to its primary code, so interrupt variants
    // match too.
    return (error.nativeErrorCode().toInt(&number) & 0xff) == SQLITE_INTERRUPT && number;
}

int StatementLimit::pastDeadline(void* self)
{
    // A nonzero return makes SQLite abort the running statement with SQLITE_INTERRUPT.
    return std::chrono::steady_clock::now() > static_cast<StatementLimit*>(self)->deadline_ ? 1 : 0;
}

} // namespace ardenza::records
