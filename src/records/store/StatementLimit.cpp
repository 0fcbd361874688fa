/*
 * Limits how long one statement of a connection may run, and recognises the failure that limit
 * causes. PostgreSQL gets a session setting. SQLite gets a progress handler pointing at this
 * object, which compares the clock with the deadline that begin() sets before each statement.
 */
#include "records/store/StatementLimit.h"

#include "records/store/SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <dlfcn.h>
#include <sqlite3.h>

namespace ardenza::records {
namespace {

constexpr int StepsBetweenLooks = 1000;
constexpr auto PostgresCanceled = "57014"; // query_canceled, which statement_timeout gives

} // namespace

bool StatementLimit::apply(QSqlDatabase& db, StoreKind kind)
{
    if (limit_ <= std::chrono::milliseconds::zero())
        return true;
    if (kind == StoreKind::Postgresql)
        return QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = %1").arg(limit_.count()));
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    // libsqlite3 is not linked (see SqlDialect::clientLibrary): the handler
    // is set through the one that the driver loaded.
    void* library = ::dlopen(qPrintable(dialectOf(StoreKind::Sqlite).clientLibrary), RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD only finds a library that is already loaded, so null means none is; the dlclose
    // below only drops the reference this lookup took.
    if (!connection || !library)
        return false;
    using SetProgressHandler = void (*)(sqlite3*, int, int (*)(void*), void*);
    const auto setProgressHandler =
        reinterpret_cast<SetProgressHandler>(::dlsym(library, "sqlite3_progress_handler"));
    if (setProgressHandler)
        setProgressHandler(connection, StepsBetweenLooks, &StatementLimit::pastDeadline, this);
    ::dlclose(library);
    return setProgressHandler != nullptr;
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
    // The low byte drops SQLite's extended code; a code that is not a number converts to zero and
    // fails the flag.
    return (error.nativeErrorCode().toInt(&number) & 0xff) == SQLITE_INTERRUPT && number;
}

int StatementLimit::pastDeadline(void* self)
{
    // A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT; before any begin()
    // the deadline is the maximum, which is never passed.
    return std::chrono::steady_clock::now() > static_cast<StatementLimit*>(self)->deadline_ ? 1 : 0;
}

} // namespace ardenza::records
