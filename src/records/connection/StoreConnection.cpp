#include "records/connection/StoreConnection.h"

#include "records/store/SqlDialect.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <dlfcn.h>
#include <libpq-fe.h>

namespace ardenza::records {

Q_LOGGING_CATEGORY(serverNoticeLog, "ardenza.records", QtInfoMsg)

void configurePostgres(QSqlDatabase& db, const StoreLocation& location, const QString& applicationName)
{
    // A server that does not answer is given up after this, so that a record
    // goes to the spool instead of waiting.
    constexpr int ConnectTimeoutSeconds = 5;
    db.setHostName(location.host);
    if (location.port > 0)
        db.setPort(location.port);
    db.setDatabaseName(location.database);
    db.setUserName(location.user);
    db.setPassword(location.password);
    QStringList options{QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds),
                        QStringLiteral("application_name=") + applicationName};
    if (!location.sslMode.isEmpty())
        options.append(QStringLiteral("sslmode=") + location.sslMode);
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

void quietServerNotices(const QSqlDatabase& db)
{
    // Qt's PostgreSQL driver hands out its PGconn*, which Qt 6 names after
    // the struct behind the typedef.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    // libpq is not linked (see SqlDialect::clientLibrary): the hook is the
    // one of the libpq that the driver loaded, local to the driver's plugin.
    void* libpq =
        ::dlopen(qPrintable(dialectOf(StoreKind::Postgresql).clientLibrary), RTLD_LAZY | RTLD_NOLOAD);
    if (!connection || !libpq)
        return;
    using SetNoticeProcessor = PQnoticeProcessor (*)(PGconn*, PQnoticeProcessor, void*);
    if (const auto setNoticeProcessor =
            reinterpret_cast<SetNoticeProcessor>(::dlsym(libpq, "PQsetNoticeProcessor")))
        setNoticeProcessor(
            connection,
            [](void*, const char* message) {
                qCDebug(serverNoticeLog).noquote() << QString::fromUtf8(message).trimmed();
            },
            nullptr);
    ::dlclose(libpq);
}
} // namespace ardenza::records
