#include "records/SqlDialect.h"

namespace ardenza::records {

const SqlDialect& dialectOf(StoreKind kind)
{
    static const SqlDialect sqlite{
        .kind = StoreKind::Sqlite,
        .driver = QStringLiteral("QSQLITE"),
        .driverPackage = QStringLiteral("libqt6sql6-sqlite"),
        .bytesType = QStringLiteral("BLOB"),
        .tableExistsSql =
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
        .columnExistsSql = QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"),
        // No percentiles: each duration's place in its group.
        .durationRankSql = QStringLiteral(", ROW_NUMBER() OVER (PARTITION BY g ORDER BY took) AS "
                                          "nth_duration, COUNT(*) OVER (PARTITION BY g) AS of_group"),
        .lowerMiddleDurationSql =
            QStringLiteral("MIN(took) FILTER (WHERE nth_duration = (of_group + 1) / 2)"),
        .upperMiddleDurationSql = QStringLiteral("MIN(took) FILTER (WHERE nth_duration = of_group / 2 + 1)"),
    };
    static const SqlDialect postgresql{
        .kind = StoreKind::Postgresql,
        .driver = QStringLiteral("QPSQL"),
        .driverPackage = QStringLiteral("libqt6sql6-psql"),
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
        // Discrete percentiles give recorded durations, whose mean the program
        // takes as before; percentile_cont would round differently.
        .lowerMiddleDurationSql = QStringLiteral("percentile_disc(0.5) WITHIN GROUP (ORDER BY took)"),
        .upperMiddleDurationSql = QStringLiteral("percentile_disc(0.5) WITHIN GROUP (ORDER BY took DESC)"),
    };
    return kind == StoreKind::Postgresql ? postgresql : sqlite;
}

} // namespace ardenza::records
