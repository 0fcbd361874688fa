#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Yield figures per hour, day, station, slot or profile.
namespace ardenza::records {

enum class SummaryGrouping { Hour, Day, Station, Slot, Profile };

QString groupingName(SummaryGrouping grouping); // "hour", ...
std::optional<SummaryGrouping> groupingNamed(QStringView name);
QStringList groupingNames(); // hour, day, station, slot, profile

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

} // namespace ardenza::records
