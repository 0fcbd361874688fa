/*
 * Hands out the dialect for a store kind: two fixed descriptions of the driver, the byte column
 * type and the catalogue queries, built once and shared by every caller. Each query gives a count
 * and takes its names as bound values.
 */
#include "records/store/SqlDialect.h"

namespace ardenza::records {

const SqlDialect& dialectOf(StoreKind kind)
{
    // Built on the first call and kept for the program's life. SQLite leaves the creation lock
    // empty, since its write transaction already does that work, and the refused-login pattern
    // empty, since it is no server.
    static const SqlDialect sqlite{
        .kind = StoreKind::Sqlite,
        .driver = QStringLiteral("QSQLITE"),
        .driverPackage = QStringLiteral("libqt6sql6-sqlite"),
        .clientLibrary = QStringLiteral("libsqlite3.so.0"),
        .bytesType = QStringLiteral("BLOB"),
        .tableExistsSql =
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
        .columnExistsSql = QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"),
    };
    // current_schema() limits both checks to the schema the connection writes to, so a table of
    // the same name in another schema is not counted.
    static const SqlDialect postgresql{
        .kind = StoreKind::Postgresql,
        .driver = QStringLiteral("QPSQL"),
        .driverPackage = QStringLiteral("libqt6sql6-psql"),
        .clientLibrary = QStringLiteral("libpq.so.5"),
        .bytesType = QStringLiteral("BYTEA"),
        // The catalogues themselves, not the views over them: a program's
        // first statements meet a cold backend, where information_schema's
        // columns cost more than a day's summary.
        .tableExistsSql = QStringLiteral(
            "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
            "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') AND c.relname = "
            "?"),
        .columnExistsSql = QStringLiteral(
            "SELECT count(*) FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
            "c.relname = ? AND a.attname = ? AND a.attnum > 0 AND NOT a.attisdropped"),
        // Any fixed number; it names the lock among the database's advisory locks.
        .creationLockSql = QStringLiteral("SELECT pg_advisory_xact_lock(720417)"),
        .refusedLoginPattern = QStringLiteral(
            "database \".*\" does not exist|role \".*\" does not exist|authentication failed for user|"
            "no password supplied|no pg_hba\\.conf entry for|pg_hba\\.conf rejects connection|"
            "role \".*\" is not permitted to log in|permission denied for database"),
    };
    // Any kind other than PostgreSQL gets the SQLite dialect.
    return kind == StoreKind::Postgresql ? postgresql : sqlite;
}

} // namespace ardenza::records
