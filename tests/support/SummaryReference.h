/*
 * Works out, one record at a time, the summary rows the stores are expected to produce. chosenBy
 * applies a RecordFilter to a single record, and referenceGroup names the row a record falls into.
 * referenceSummary sorts all records by start time and then id, and finds each unit's first
 * counting record across the whole store. It then sorts the chosen records into groups and derives
 * each group's counts, median and slowest duration. Rows come out in the key order of the QMap.
 */
#pragma once

#include "records/model/ModuleRecord.h"
#include "records/model/RecordSummary.h"
#include "records/query/RecordFilter.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QTimeZone>

#include <algorithm>

// A summary worked out from the records themselves, one at a time, the slow
// way: what the stores' summaries must equal.
namespace ardenza::testing {

inline bool chosenBy(const records::ModuleRecord& r, const records::RecordFilter& f)
{
    // A profile filter of exactly 64 characters is taken as a SHA-256 and compared, lowercased,
    // with profileSha256; any other length is compared as is with profilePath.
    const QString sha = f.profile && f.profile->size() == 64 ? f.profile->toLower() : QString();
    // since is inclusive and until exclusive, so since 1000 and until 2000 keep starts 1000 to
    // 1999; trial and void records pass only when the filter includes them.
    return (!f.sinceMs || r.startedMs >= *f.sinceMs) && (!f.untilMs || r.startedMs < *f.untilMs) &&
           (!f.unitId || r.unitId == *f.unitId) && (!f.station || r.station == *f.station) &&
           (!f.status || r.status == *f.status) &&
           (!f.profile || (sha.isEmpty() ? r.profilePath == *f.profile : r.profileSha256 == sha)) &&
           (!f.runId || r.runId == *f.runId) && (f.includeTrial || !r.trial) && (f.includeVoid || !r.voided);
}

inline QString referenceGroup(const records::ModuleRecord& r, records::SummaryGrouping grouping,
                              const QTimeZone& zone)
{
    using records::SummaryGrouping;
    switch (grouping) {
    case SummaryGrouping::Hour:
        // Minutes are always written as 00, so every record of one hour in the zone shares a key,
        // and keys sort by time as plain text.
        return QDateTime::fromMSecsSinceEpoch(r.startedMs, zone).toString(QStringLiteral("yyyy-MM-dd HH:00"));
    case SummaryGrouping::Day:
        return QDateTime::fromMSecsSinceEpoch(r.startedMs, zone).toString(QStringLiteral("yyyy-MM-dd"));
    case SummaryGrouping::Station:
        return r.station;
    case SummaryGrouping::Slot:
        return r.slot + QStringLiteral(" on ") + r.station;
    case SummaryGrouping::Profile:
        // Only the hash decides this: a record with a path but no hash still goes to "(no
        // profile)".
        return r.profileSha256.isEmpty() ? QStringLiteral("(no profile)")
                                         : QStringLiteral("%1 (%2)").arg(r.profilePath, r.profileSha256);
    }
    return {};
}

// stored: every record in the store, once each.
inline QList<records::SummaryRow> referenceSummary(QList<records::ModuleRecord> stored,
                                                   const records::RecordFilter& filter,
                                                   records::SummaryGrouping grouping, const QTimeZone& zone)
{
    using records::ModuleRecord;
    using records::RecordStatus;
    const auto idText = [](const ModuleRecord& r) { return r.id.toString(QUuid::WithoutBraces); };
    // Ties on start time are broken by id text, so "first" and "last" per unit do not depend on
    // the input order.
    std::sort(stored.begin(), stored.end(), [&](const ModuleRecord& a, const ModuleRecord& b) {
        return a.startedMs != b.startedMs ? a.startedMs < b.startedMs : idText(a) < idText(b);
    });
    // A record without a unitId counts as a unit of its own.
    const auto unitOf = [&](const ModuleRecord& r) { return r.unitId.isEmpty() ? idText(r) : r.unitId; };
    // Of every unit, over the whole store: its first record that counts
    // (neither trial nor void); no record before it is a retest.
    QHash<QString, qint64> firstMs;
    for (const ModuleRecord& r : stored)
        if (!r.trial && !r.voided && !firstMs.contains(unitOf(r)))
            firstMs.insert(unitOf(r), r.startedMs);
    struct Unit {
        bool firstPass = false;
        RecordStatus last = RecordStatus::Failed;
    };
    struct Group {
        QHash<QString, Unit> units;
        QList<double> durations;
    };
    QMap<QString, Group> groups;
    for (const ModuleRecord& r : stored) {
        if (!chosenBy(r, filter))
            continue;
        Group& group = groups[referenceGroup(r, grouping, zone)];
        const QString unit = unitOf(r);
        // Only a unit's first record in the group decides firstPass. It must have passed and must
        // not come after the unit's first counting record. For example, if that counting record
        // starts at 100, a passed record at 200 is a retest. A unit with no counting record
        // defaults to the record's own start.
        if (!group.units.contains(unit))
            group.units.insert(unit, {.firstPass = r.startedMs <= firstMs.value(unit, r.startedMs) &&
                                                   r.status == RecordStatus::Passed});
        // Overwritten by each later record, so this ends as the unit's latest status within the
        // group.
        group.units[unit].last = r.status;
        group.durations.append(r.durationMs);
    }
    QList<records::SummaryRow> rows;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        QList<double>& d = group->durations;
        // A group exists only once a record is added, so d is never empty. Four durations 10, 20,
        // 30, 40 give middle 2 and a median of (20+30)/2 = 25.
        std::sort(d.begin(), d.end());
        const qsizetype middle = d.size() / 2;
        records::SummaryRow row{.group = group.key(),
                                .records = int(d.size()),
                                .units = int(group->units.size()),
                                .medianMs = d.size() % 2 == 1 ? d[middle] : (d[middle - 1] + d[middle]) / 2,
                                .slowestMs = d.last()};
        for (const Unit& unit : group->units) {
            row.passed += unit.last == RecordStatus::Passed ? 1 : 0;
            row.firstPass += unit.firstPass ? 1 : 0;
        }
        // Any unit whose last status is not Passed is counted as failed.
        row.failed = row.units - row.passed;
        rows.append(row);
    }
    return rows;
}

} // namespace ardenza::testing
