#include "records/store/SchemaSteps.h"

#include "records/store/RecordSchema.h"

#include <array>

namespace ardenza::records::schema {
namespace {

// The adapter's driver and timer and the line's speed; records made
// before knew none of them.
QStringList toVersion2(const SqlDialect&)
{
    return {
        QStringLiteral("ALTER TABLE %1 ADD COLUMN adapter_driver TEXT NOT NULL DEFAULT ''").arg(RecordTable),
        QStringLiteral("ALTER TABLE %1 ADD COLUMN latency_timer_ms INTEGER DEFAULT NULL").arg(RecordTable),
        QStringLiteral("ALTER TABLE %1 ADD COLUMN line_speed INTEGER NOT NULL DEFAULT 0").arg(RecordTable),
    };
}

// The retests, kept by triggers: a record is one when its unit has an
// earlier record; removing a unit's first makes its next one first again.
QStringList toVersion3(const SqlDialect& dialect)
{
    const QString onInsert =
        QStringLiteral(
            "INSERT INTO %2 (record_id, started_ms) SELECT NEW.id, NEW.started_ms WHERE EXISTS "
            "(SELECT 1 FROM %1 f WHERE f.unit_id = NEW.unit_id AND f.started_ms < NEW.started_ms) "
            "ON CONFLICT (record_id) DO NOTHING; INSERT INTO %2 (record_id, started_ms) SELECT f.id, "
            "f.started_ms FROM %1 f WHERE f.unit_id = NEW.unit_id AND f.started_ms > NEW.started_ms "
            "ON CONFLICT (record_id) DO NOTHING;")
            .arg(RecordTable, RetestTable);
    const QString onDelete =
        QStringLiteral(
            "DELETE FROM %2 WHERE record_id = OLD.id; DELETE FROM %2 WHERE record_id IN (SELECT f.id "
            "FROM %1 f WHERE f.unit_id = OLD.unit_id AND f.started_ms = (SELECT MIN(m.started_ms) "
            "FROM %1 m WHERE m.unit_id = OLD.unit_id));")
            .arg(RecordTable, RetestTable);
    return recordListTable(RetestTable) +
           triggerCreation(dialect,
                           {"insert", "INSERT", RecordTable, QStringLiteral("NEW.unit_id"), onInsert}) +
           triggerCreation(dialect,
                           {"delete", "DELETE", RecordTable, QStringLiteral("OLD.unit_id"), onDelete}) +
           QStringList{
               QStringLiteral("INSERT INTO %2 (record_id, started_ms) SELECT r.id, r.started_ms FROM %1 r "
                              "JOIN (SELECT unit_id, MIN(started_ms) AS first_ms FROM %1 WHERE unit_id <> "
                              "'' GROUP BY unit_id HAVING COUNT(*) > 1) f ON f.unit_id = r.unit_id WHERE "
                              "r.started_ms > f.first_ms")
                   .arg(RecordTable, RetestTable)};
}

// Trial runs (older writers leave the column at its default: not trial),
// void records, and the repeats; the retests' triggers count neither
// trials nor voids. The records of before were neither. The statements of
// this version's own functions: a version that changes them writes this
// step's out here as they are.
QStringList toVersion4(const SqlDialect& dialect)
{
    return QStringList{QStringLiteral("ALTER TABLE %1 ADD COLUMN trial INTEGER NOT NULL DEFAULT 0")
                           .arg(RecordTable)} +
           voidTracking() + recordListTable(RepeatTable) + retestTriggerCreation(dialect) +
           QStringList{repeatMarking()};
}

constexpr auto steps = std::to_array<Step>({
    {2, 2, toVersion2},
    {3, 2, toVersion3},
    {4, 2, toVersion4},
});
static_assert(steps.back().version == Version && steps.back().writableFrom == WritableFrom);

} // namespace

std::span<const Step> upgradeSteps()
{
    return steps;
}

} // namespace ardenza::records::schema
