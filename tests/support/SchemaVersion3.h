/*
 * Builds, as SQL text, a records store in the layout of table version 3: the records and registers
 * tables, four indexes on records, and a retests table kept up to date by triggers. The kind of
 * store picks the byte column type and the trigger form. SQLite gets triggers with inline bodies,
 * PostgreSQL gets plpgsql functions plus triggers that call them. The version row is inserted
 * last. Every statement is written so that running the list again on a database that already holds
 * these objects does not fail on them.
 */
#pragma once

#include "records/connection/StoreLocation.h"

#include <QString>
#include <QStringList>

// A records store as version 3 of the tables made it, in that version's
// own words: its tables, indexes and the triggers that kept its retests.
// What a store in use holds when a program of a newer version first opens it.
namespace ardenza::testing {

// Returns the statements in the order to run them, for SQLite or for PostgreSQL as kind says.
inline QStringList version3Store(records::StoreKind kind)
{
    // Chooses BLOB or BYTEA for profile_bytes and which trigger statements follow.
    const bool sqlite = kind == records::StoreKind::Sqlite;
    // The unique index on ardenza_retests.record_id allows at most one row per record. The
    // triggers' ON CONFLICT (record_id) DO NOTHING relies on that index to skip records already
    // listed.
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS ardenza_schema (id INTEGER PRIMARY KEY CHECK (id = 1), "
                       "version INTEGER NOT NULL, writable_from INTEGER)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ardenza_records (id TEXT NOT NULL, run_id TEXT NOT NULL, "
            "tool_version TEXT NOT NULL, station TEXT NOT NULL, operator_name TEXT NOT NULL, slot TEXT NOT "
            "NULL, slot_position INTEGER NOT NULL, device TEXT NOT NULL, by_path TEXT NOT NULL, adapter_vid "
            "TEXT NOT NULL, adapter_pid TEXT NOT NULL, adapter_serial TEXT NOT NULL, adapter_driver TEXT NOT "
            "NULL, latency_timer_ms INTEGER, line_speed INTEGER NOT NULL, unit_id TEXT NOT NULL, "
            "profile_path TEXT NOT NULL, profile_sha256 TEXT NOT NULL, profile_bytes %1, overrides TEXT NOT "
            "NULL, started_ms BIGINT NOT NULL, duration_ms DOUBLE PRECISION NOT NULL, status TEXT NOT NULL, "
            "exit_code INTEGER NOT NULL, message TEXT NOT NULL, PRIMARY KEY (id))")
            .arg(sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA")),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ardenza_registers (record_id TEXT NOT NULL, position INTEGER NOT "
            "NULL, name TEXT NOT NULL, address INTEGER NOT NULL, value_expected INTEGER, value_before "
            "INTEGER, value_after INTEGER, attempts INTEGER NOT NULL, result TEXT NOT NULL, PRIMARY KEY "
            "(record_id, position), FOREIGN KEY (record_id) REFERENCES ardenza_records (id))"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ardenza_records_started ON ardenza_records (started_ms, id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ardenza_records_unit ON ardenza_records (unit_id, started_ms, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ardenza_records_station ON ardenza_records (station, "
                       "started_ms, id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ardenza_records_run ON ardenza_records (run_id, started_ms, id)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ardenza_retests (record_id TEXT NOT NULL, started_ms "
                       "BIGINT NOT NULL)"),
        QStringLiteral(
            "CREATE UNIQUE INDEX IF NOT EXISTS ardenza_retests_record ON ardenza_retests (record_id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ardenza_retests_started ON ardenza_retests (started_ms, record_id)"),
    };
    // A record counts as a retest when its unit has an earlier record; rows with an empty unit_id
    // are skipped. Example for unit-5 with records at 100 and 200: 200 is a retest. Inserting one
    // at 50 adds 100 as well, since 50 is now earlier. Deleting the one at 50 removes it and the
    // unit's records at the new earliest time, 100. PostgreSQL bodies first take a transaction
    // advisory lock keyed on hashtext(unit_id), so concurrent triggers for the same unit run one
    // at a time. Each CREATE TRIGGER is preceded by its DROP so the list can run again.
    if (sqlite)
        statements
            << QStringLiteral(
                   "CREATE TRIGGER IF NOT EXISTS ardenza_retests_on_insert AFTER INSERT ON ardenza_records "
                   "WHEN NEW.unit_id <> '' BEGIN INSERT INTO ardenza_retests (record_id, started_ms) SELECT "
                   "NEW.id, NEW.started_ms WHERE EXISTS (SELECT 1 FROM ardenza_records f WHERE f.unit_id = "
                   "NEW.unit_id AND f.started_ms < NEW.started_ms) ON CONFLICT (record_id) DO NOTHING; "
                   "INSERT INTO ardenza_retests (record_id, started_ms) SELECT f.id, f.started_ms FROM "
                   "ardenza_records f WHERE f.unit_id = NEW.unit_id AND f.started_ms > NEW.started_ms ON "
                   "CONFLICT (record_id) DO NOTHING; END")
            << QStringLiteral(
                   "CREATE TRIGGER IF NOT EXISTS ardenza_retests_on_delete AFTER DELETE ON ardenza_records "
                   "WHEN OLD.unit_id <> '' BEGIN DELETE FROM ardenza_retests WHERE record_id = OLD.id; "
                   "DELETE FROM ardenza_retests WHERE record_id IN (SELECT f.id FROM ardenza_records f WHERE "
                   "f.unit_id = OLD.unit_id AND f.started_ms = (SELECT MIN(m.started_ms) FROM "
                   "ardenza_records m WHERE m.unit_id = OLD.unit_id)); END");
    else
        statements << QStringLiteral(
                          "CREATE OR REPLACE FUNCTION ardenza_retests_on_insert() RETURNS trigger LANGUAGE "
                          "plpgsql AS $$ BEGIN PERFORM pg_advisory_xact_lock(720418, hashtext(NEW.unit_id)); "
                          "INSERT INTO ardenza_retests (record_id, started_ms) SELECT NEW.id, NEW.started_ms "
                          "WHERE EXISTS (SELECT 1 FROM ardenza_records f WHERE f.unit_id = NEW.unit_id AND "
                          "f.started_ms < NEW.started_ms) ON CONFLICT (record_id) DO NOTHING; INSERT INTO "
                          "ardenza_retests (record_id, started_ms) SELECT f.id, f.started_ms FROM "
                          "ardenza_records f WHERE f.unit_id = NEW.unit_id AND f.started_ms > NEW.started_ms "
                          "ON CONFLICT (record_id) DO NOTHING; RETURN NULL; END $$")
                   << QStringLiteral("DROP TRIGGER IF EXISTS ardenza_retests_on_insert ON ardenza_records")
                   << QStringLiteral(
                          "CREATE TRIGGER ardenza_retests_on_insert AFTER INSERT ON ardenza_records FOR EACH "
                          "ROW WHEN (NEW.unit_id <> '') EXECUTE FUNCTION ardenza_retests_on_insert()")
                   << QStringLiteral(
                          "CREATE OR REPLACE FUNCTION ardenza_retests_on_delete() RETURNS trigger LANGUAGE "
                          "plpgsql AS $$ BEGIN PERFORM pg_advisory_xact_lock(720418, hashtext(OLD.unit_id)); "
                          "DELETE FROM ardenza_retests WHERE record_id = OLD.id; DELETE FROM ardenza_retests "
                          "WHERE record_id IN (SELECT f.id FROM ardenza_records f WHERE f.unit_id = "
                          "OLD.unit_id AND f.started_ms = (SELECT MIN(m.started_ms) FROM ardenza_records m "
                          "WHERE m.unit_id = OLD.unit_id)); RETURN NULL; END $$")
                   << QStringLiteral("DROP TRIGGER IF EXISTS ardenza_retests_on_delete ON ardenza_records")
                   << QStringLiteral(
                          "CREATE TRIGGER ardenza_retests_on_delete AFTER DELETE ON ardenza_records FOR EACH "
                          "ROW WHEN (OLD.unit_id <> '') EXECUTE FUNCTION ardenza_retests_on_delete()");
    // Version 3 is recorded with writable_from 2, in the same row as the schema version.
    return statements << QStringLiteral(
               "INSERT INTO ardenza_schema (id, version, writable_from) VALUES (1, 3, 2)");
}

} // namespace ardenza::testing
