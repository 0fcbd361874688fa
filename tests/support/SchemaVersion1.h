/*
 * Builds, as SQL text, a records store in the layout of table version 1, holding one record with
 * two registers. The caller runs the version1Store statements on an empty database, then hands a
 * RecordStore on it to checkMigratedStore. That function opens the store first and then checks two
 * things: the old record survived, with the columns version 1 lacked read back as empty, and a new
 * full sample still round-trips field by field.
 */
#pragma once

#include "support/RecordSamples.h"

#include "records/store/RecordStore.h"

#include <QString>
#include <QStringList>
#include <QTest>

// A records store as version 1 of the tables made it, with one record of
// two registers, written as that version wrote them: what a store in use
// holds when a program that knows a newer version first opens it.
namespace ardenza::testing {

// Fixed id written into both inserts and looked up again in checkMigratedStore.
inline constexpr char Version1RecordId[] = "6f1c2d3e-0000-4000-8000-000000000001";

// bytesType: BLOB for SQLite, BYTEA for PostgreSQL.
inline QStringList version1Store(const QString& bytesType)
{
    // Order matters: the schema row and tables come first, the registers table names
    // ardenza_records in its foreign key, and the record row is inserted before its registers. The
    // record insert gives its 22 values by position, so they must follow the column order above.
    // Its table has no adapter_driver, latency_timer_ms or line_speed column. QString::arg fills
    // every %1, so both register rows get the same record id.
    return {
        QStringLiteral(
            "CREATE TABLE ardenza_schema (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)"),
        QStringLiteral("INSERT INTO ardenza_schema (id, version) VALUES (1, 1)"),
        QStringLiteral("CREATE TABLE ardenza_records (id TEXT NOT NULL, run_id TEXT NOT NULL, tool_version "
                       "TEXT NOT NULL, "
                       "station TEXT NOT NULL, operator_name TEXT NOT NULL, slot TEXT NOT NULL, "
                       "slot_position INTEGER NOT NULL, "
                       "device TEXT NOT NULL, by_path TEXT NOT NULL, adapter_vid TEXT NOT NULL, adapter_pid "
                       "TEXT NOT NULL, "
                       "adapter_serial TEXT NOT NULL, unit_id TEXT NOT NULL, profile_path TEXT NOT NULL, "
                       "profile_sha256 TEXT "
                       "NOT NULL, profile_bytes %1, overrides TEXT NOT NULL, started_ms BIGINT NOT NULL, "
                       "duration_ms DOUBLE "
                       "PRECISION NOT NULL, status TEXT NOT NULL, exit_code INTEGER NOT NULL, message TEXT "
                       "NOT NULL, PRIMARY "
                       "KEY (id))")
            .arg(bytesType),
        QStringLiteral(
            "CREATE TABLE ardenza_registers (record_id TEXT NOT NULL, position INTEGER NOT NULL, name "
            "TEXT NOT NULL, address INTEGER NOT NULL, value_expected INTEGER, value_before INTEGER, "
            "value_after INTEGER, attempts INTEGER NOT NULL, result TEXT NOT NULL, PRIMARY KEY "
            "(record_id, position), FOREIGN KEY (record_id) REFERENCES ardenza_records (id))"),
        QStringLiteral("CREATE INDEX ardenza_records_started ON ardenza_records (started_ms, id)"),
        QStringLiteral("CREATE INDEX ardenza_records_unit ON ardenza_records (unit_id, started_ms, id)"),
        QStringLiteral("CREATE INDEX ardenza_records_station ON ardenza_records (station, started_ms, id)"),
        QStringLiteral("CREATE INDEX ardenza_records_run ON ardenza_records (run_id, started_ms, id)"),
        QStringLiteral(
            "INSERT INTO ardenza_records VALUES ('%1', '6f1c2d3e-0000-4000-8000-0000000000ff', '0.9', "
            "'line-1', 'ana', '/dev/ttyUSB0', 1, '/dev/ttyUSB0', '', '0403', '6001', 'A10K0', 'unit-1', "
            "'', '', NULL, '[]', 1765872000123, 812.5, 'passed', 0, '')")
            .arg(QLatin1String(Version1RecordId)),
        QStringLiteral("INSERT INTO ardenza_registers VALUES ('%1', 0, 'mtu', 9, 48, 64, 48, 3, 'written'), "
                       "('%1', 1, 'csma', 11, 0, 1, 0, 3, 'written')")
            .arg(QLatin1String(Version1RecordId)),
    };
}

// The store, opened on a version 1 store, keeps its record with the new
// fields empty and takes a new record whole.
inline void checkMigratedStore(records::RecordStore& store)
{
    records::StoreError error;
    // The upgrade happens in open(), so every later check reads the store as migrated.
    QVERIFY2(store.open(&error), qPrintable(error.message));
    const std::optional<records::ModuleRecord> old =
        store.record(QUuid(QLatin1String(Version1RecordId)), &error);
    QVERIFY2(old, qPrintable(error.message));
    QCOMPARE(old->unitId, QStringLiteral("unit-1"));
    QCOMPARE(old->adapterSerial, QStringLiteral("A10K0"));
    // These three columns do not exist in version 1, so after the upgrade they read back empty: an
    // empty string, no latency timer, and line speed 0.
    QCOMPARE(old->adapterDriver, QString());
    QCOMPARE(old->latencyTimerMs, std::nullopt);
    QCOMPARE(old->lineSpeed, 0);
    // Both register rows survive in position order: position 1 is the one named csma.
    QCOMPARE(old->registers.size(), 2);
    QCOMPARE(old->registers[1].name, QStringLiteral("csma"));
    // sampleRecord(4) has n % 4 = 0, so it is Passed with exit code 0 and an empty message. It
    // carries every field the new layout adds, so compareRecords checks that the upgraded tables
    // store and return them all.
    const records::ModuleRecord fresh = sampleRecord(4);
    QVERIFY2(store.insert(fresh, &error), qPrintable(error.message));
    const std::optional<records::ModuleRecord> stored = store.record(fresh.id, &error);
    QVERIFY2(stored, qPrintable(error.message));
    compareRecords(*stored, fresh);
}

} // namespace ardenza::testing
