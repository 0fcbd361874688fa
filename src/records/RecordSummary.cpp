/*
 * Turns a list of records into one yield row per group. Each input is keyed by groupOf and
 * gathered into a Group, which holds each unit's first-pass flag and latest status plus every
 * duration. Each group is then reduced to counts, a median and a maximum. The groups live in a
 * QMap, so rows come out sorted by key text. A unit's first and last record follow input order, so
 * inputs must arrive oldest first.
 */
#include "records/RecordSummary.h"

#include "records/NamedValues.h"

#include <QDateTime>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <array>

namespace ardenza::records {
namespace {

constexpr std::array<NamedValue<SummaryGrouping>, 5> groupings{{
    {SummaryGrouping::Hour, "hour"},
    {SummaryGrouping::Day, "day"},
    {SummaryGrouping::Station, "station"},
    {SummaryGrouping::Slot, "slot"},
    {SummaryGrouping::Profile, "profile"},
}};

QString groupOf(const SummaryInput& input, SummaryGrouping grouping, const QTimeZone& zone)
{
    switch (grouping) {
    case SummaryGrouping::Hour:
        // Zero-padded, year-first text sorts the same way as time, which keeps the QMap's key
        // order chronological.
        return QDateTime::fromMSecsSinceEpoch(input.startedMs, zone)
            .toString(QStringLiteral("yyyy-MM-dd HH:00"));
    case SummaryGrouping::Day:
        return QDateTime::fromMSecsSinceEpoch(input.startedMs, zone).toString(QStringLiteral("yyyy-MM-dd"));
    case SummaryGrouping::Station:
        return input.station;
    case SummaryGrouping::Slot:
        return QStringLiteral("%1 on %2").arg(input.slot, input.station);
    case SummaryGrouping::Profile:
        return input.profileSha256.isEmpty()
                   ? QStringLiteral("(no profile)")
                   : QStringLiteral("%1 (%2)").arg(input.profilePath, input.profileSha256);
    }
    return {};
}

struct UnitState {
    bool firstPass = false;
    RecordStatus last = RecordStatus::Failed;
};

struct Group {
    QHash<QString, UnitState> units;
    QList<double> durations;
};

// Takes the list by value, so sorting leaves the caller's list untouched. Odd count {5,1,3}:
// sorted 1,3,5, middle index 1, gives 3. Even count {4,1,3,2}: sorted 1,2,3,4, middle index 2,
// gives (2+3)/2 = 2.5. Callers pass a group's durations, which always hold at least one value.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

QString groupingName(SummaryGrouping grouping)
{
    return nameIn(groupings, grouping);
}

std::optional<SummaryGrouping> groupingNamed(QStringView name)
{
    return valueIn(groupings, name);
}

QList<SummaryRow> summarize(const QList<SummaryInput>& inputs, SummaryGrouping grouping,
                            const QTimeZone& zone)
{
    QMap<QString, Group> groups;
    for (const SummaryInput& input : inputs) {
        Group& group = groups[groupOf(input, grouping, zone)];
        const auto unit = group.units.find(input.unit);
        // Only a unit's first record in the group sets firstPass, and only if it is also the
        // unit's first record in the whole store and passed; later records just overwrite last.
        if (unit == group.units.end())
            group.units.insert(input.unit, {.firstPass = input.startedMs == input.unitFirstMs &&
                                                         input.status == RecordStatus::Passed,
                                            .last = input.status});
        else
            unit->last = input.status;
        group.durations.append(input.durationMs);
    }
    QList<SummaryRow> rows;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        // Dereferencing max_element is sound because every group got a duration in the same loop
        // pass that created it.
        SummaryRow row{.group = group.key(),
                       .records = int(group->durations.size()),
                       .units = int(group->units.size()),
                       .medianMs = median(group->durations),
                       .slowestMs = *std::max_element(group->durations.begin(), group->durations.end())};
        for (const UnitState& unit : group->units) {
            row.passed += unit.last == RecordStatus::Passed ? 1 : 0;
            row.firstPass += unit.firstPass ? 1 : 0;
        }
        // A unit counts as failed whenever its last record in the group did not pass.
        row.failed = row.units - row.passed;
        rows.append(row);
    }
    return rows;
}

} // namespace ardenza::records
