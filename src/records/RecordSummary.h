#pragma once

#include "records/ModuleRecord.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// Yield figures per hour, day, station, slot or profile.
namespace ardenza::records {

enum class SummaryGrouping { Hour, Day, Station, Slot, Profile };

QString groupingName(SummaryGrouping grouping); // "hour", ...
std::optional<SummaryGrouping> groupingNamed(QStringView name);

// One record as a summary counts it (summaryStatement's row).
struct SummaryInput {
    QString unit; // the unit id, or for a record without one its record id
    qint64 startedMs = 0;
    qint64 unitFirstMs = 0; // when the unit's first record in the whole store began
    RecordStatus status = RecordStatus::Failed;
    double durationMs = 0;
    QString station;
    QString slot;
    QString profileSha256;
    QString profilePath;
};

struct SummaryRow {
    QString group; // "2026-12-16", "2026-12-16 08:00", a station, "SLOT on STATION", "PATH (SHA-256)"
    int records = 0;
    int units = 0;     // the units with a record in the group
    int passed = 0;    // units whose last record in the group passed
    int failed = 0;    // the other units
    int firstPass = 0; // units whose first record of all is in the group and passed
    double medianMs = 0;
    double slowestMs = 0;

    double firstPassYield() const { return units == 0 ? 0 : double(firstPass) / units; }
    bool operator==(const SummaryRow&) const = default;
};

// Inputs oldest first, as summaryStatement gives them; hours and days are
// those of the zone. Groups in the order of their names (hours and days in
// time order).
QList<SummaryRow> summarize(const QList<SummaryInput>& inputs, SummaryGrouping grouping,
                            const QTimeZone& zone);

} // namespace ardenza::records
