/*
 * Answers hourly, daily and per-station summaries from the store and keeps what it can between
 * questions, keyed by the question's text. Hour and day summaries are cut into the zone's groups;
 * whole groups already read are reused, and the rest are read in as few store queries as possible.
 * Station summaries are kept whole and brought up to date by reading again only the stations that
 * have records after the kept end. changedFrom() and forgetAll() bump a generation and log each
 * change's start, so a read that overlapped a change can tell through changedSince() which of its
 * results not to keep. One mutex guards this shared state, and store queries run outside it.
 */
#include "board/SummaryGroups.h"

#include <QDateTime>

#include <algorithm>
#include <climits>

namespace ardenza::board {
namespace {

constexpr qint64 HourMs = 3600000;

// The start of the zone's hour or day that holds the moment.
qint64 groupStart(qint64 ms, records::SummaryGrouping grouping, const QTimeZone& zone)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, zone);
    if (grouping == records::SummaryGrouping::Day)
        return at.date().startOfDay(zone).toMSecsSinceEpoch();
    // Built from the local date and hour, so the group follows the zone's wall clock: in a zone
    // offset by 30 minutes from UTC, 10:45 local belongs to the group starting at 10:00 local.
    return QDateTime(at.date(), QTime(at.time().hour(), 0), zone).toMSecsSinceEpoch();
}

// The start of the next one, past a zone's gap or repeated hour.
qint64 groupEnd(qint64 startMs, records::SummaryGrouping grouping, const QTimeZone& zone)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(startMs, zone);
    const qint64 end = grouping == records::SummaryGrouping::Day
                           ? at.date().addDays(1).startOfDay(zone).toMSecsSinceEpoch()
                           : groupStart(startMs + HourMs, grouping, zone);
    // When the zone repeats an hour, the hour after a start can map back to that same local time;
    // the fallback then moves one real hour on, so groupsOf() always advances.
    return end > startMs ? end : startMs + HourMs;
}

QString groupName(qint64 startMs, records::SummaryGrouping grouping, const QTimeZone& zone)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(startMs, zone);
    return grouping == records::SummaryGrouping::Day ? at.toString(QStringLiteral("yyyy-MM-dd"))
                                                     : at.toString(QStringLiteral("yyyy-MM-dd HH:00"));
}

void inGroupOrder(QList<records::SummaryRow>& rows)
{
    // Names are zero-padded dates and hours, so comparing them as strings keeps time order; the
    // sort is stable so that two groups with the same name keep the order in which they were read.
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const records::SummaryRow& a, const records::SummaryRow& b) { return a.group < b.group; });
}

} // namespace

QList<SummaryGroups::Group> SummaryGroups::groupsOf(qint64 sinceMs, qint64 untilMs,
                                                    records::SummaryGrouping grouping, const QTimeZone& zone)
{
    QList<Group> groups;
    // Hourly from 10:30 to 13:00 gives 10:30–11:00, named after 10:00 and cut, then the whole
    // groups 11:00–12:00 and 12:00–13:00.
    for (qint64 start = groupStart(sinceMs, grouping, zone); start < untilMs;) {
        const qint64 end = groupEnd(start, grouping, zone);
        groups.append({std::max(start, sinceMs), std::min(end, untilMs), groupName(start, grouping, zone),
                       start >= sinceMs && end <= untilMs});
        start = end;
    }
    return groups;
}

std::optional<QList<records::SummaryRow>>
SummaryGroups::summary(records::RecordStore& store, const QString& question,
                       const records::RecordFilter& filter, records::SummaryGrouping grouping,
                       const QTimeZone& zone, records::StoreError* error)
{
    // Both ends of the filter must be set, because they are dereferenced unchecked.
    const QList<Group> groups = groupsOf(*filter.sinceMs, *filter.untilMs, grouping, zone);
    QList<records::SummaryRow> rows;
    QList<std::optional<Kept>> known(groups.size());
    quint64 generation = 0;
    {
        const std::lock_guard lock(mutex_);
        // The generation is taken here, before any query, and the finished read is checked against
        // it.
        generation = generation_;
        const QMap<qint64, Kept> kept = kept_.value(question);
        // Only whole groups are reused, because a cut group's figures depend on where the question
        // cut it.
        for (qsizetype i = 0; i < groups.size(); ++i)
            if (const auto found = kept.constFind(groups[i].startMs); groups[i].whole && found != kept.cend())
                known[i] = *found;
    }
    QMap<qint64, Kept> read;
    // Each run of groups not kept in one query: whole ones together, a cut one alone.
    for (qsizetype first = 0; first < groups.size();) {
        if (known[first]) {
            // A kept group with no row had no records; keeping that fact spares a query too.
            if (known[first]->row)
                rows.append(*known[first]->row);
            ++first;
            continue;
        }
        qsizetype last = first;
        // With A cut, B and C whole and unknown, and D whole and kept, A is read alone, then B and
        // C in one query, and D comes from what is kept.
        while (groups[first].whole && last + 1 < groups.size() && groups[last + 1].whole && !known[last + 1])
            ++last;
        records::RecordFilter run = filter;
        run.sinceMs = groups[first].startMs;
        run.untilMs = groups[last].endMs;
        const std::optional<QList<records::SummaryRow>> found = store.summary(run, grouping, zone, error);
        if (!found)
            return std::nullopt;
        rows.append(*found);
        // Rows are matched to groups by name; a whole group with no row is kept as empty.
        for (qsizetype i = first; groups[first].whole && i <= last; ++i) {
            const auto row = std::find_if(found->begin(), found->end(), [&](const records::SummaryRow& r) {
                return r.group == groups[i].name;
            });
            read.insert(groups[i].startMs,
                        {groups[i].endMs, row == found->end() ? std::nullopt : std::optional(*row)});
        }
        first = last + 1;
    }
    inGroupOrder(rows);
    const std::lock_guard lock(mutex_);
    // A group that a change came into while it was read may lack the new records.
    const qint64 changedFrom = changedSince(generation);
    // For example, a change noted from 11:20 during the read drops 11:00–12:00 and every later
    // group from what is kept, though the rows returned still include them.
    read.removeIf([changedFrom](const auto& group) { return group.value().endMs > changedFrom; });
    if (read.isEmpty())
        return rows;
    // Past MostKept, everything kept is dropped at once rather than evicting one entry at a time.
    if (keptCount_ + read.size() > MostKept) {
        kept_.clear();
        keptCount_ = 0;
    }
    QMap<qint64, Kept>& kept = kept_[question];
    for (auto group = read.cbegin(); group != read.cend(); ++group) {
        if (!kept.contains(group.key()))
            ++keptCount_;
        kept.insert(group.key(), group.value());
    }
    return rows;
}

std::optional<QList<records::SummaryRow>> SummaryGroups::byStation(records::RecordStore& store,
                                                                   const QString& question,
                                                                   const records::RecordFilter& filter,
                                                                   const QTimeZone& zone,
                                                                   records::StoreError* error)
{
    std::optional<KeptStations> kept;
    quint64 generation = 0;
    {
        const std::lock_guard lock(mutex_);
        generation = generation_;
        const auto found = stations_.constFind(question);
        // An entry is reused only for the same start, an end no earlier than the kept one, and no
        // change noted since that starts before the kept end.
        if (found != stations_.cend() && found->sinceMs == *filter.sinceMs &&
            found->untilMs <= *filter.untilMs && changedSince(found->generation) >= found->untilMs)
            kept = *found;
    }
    const std::optional<QList<records::SummaryRow>> rows =
        kept ? refreshed(store, *kept, filter, zone, error)
             : store.summary(filter, records::SummaryGrouping::Station, zone, error);
    if (!rows)
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (!stations_.contains(question) && stations_.size() >= MostStationQuestions)
        stations_.clear();
    // A change that came meanwhile is after this generation: the next question sees it.
    stations_.insert(question, {*filter.sinceMs, *filter.untilMs, generation, *rows});
    return rows;
}

std::optional<QList<records::SummaryRow>> SummaryGroups::refreshed(records::RecordStore& store,
                                                                   const KeptStations& kept,
                                                                   const records::RecordFilter& filter,
                                                                   const QTimeZone& zone,
                                                                   records::StoreError* error)
{
    // A record newer than all the kept ones changes its own station's
    // figures only: it makes no earlier record a retest, and no other
    // station's unit passes at it.
    records::RecordFilter added = filter;
    // Only records from the kept end up to the new end can have changed any station's figures.
    added.sinceMs = kept.untilMs;
    // With 10 kept stations and 6 changed, 12 > 10, so one full query replaces six separate ones.
    const std::optional<QStringList> changed = store.stations(added, error);
    if (!changed)
        return std::nullopt;
    // A statement a station costs more than one for all once most have changed.
    if (2 * changed->size() > kept.rows.size())
        return store.summary(filter, records::SummaryGrouping::Station, zone, error);
    QList<records::SummaryRow> rows = kept.rows;
    for (const QString& station : *changed) {
        records::RecordFilter one = filter;
        one.station = station;
        const std::optional<QList<records::SummaryRow>> read =
            store.summary(one, records::SummaryGrouping::Station, zone, error);
        if (!read)
            return std::nullopt;
        // A station not among the kept rows is simply added.
        rows.removeIf([&station](const records::SummaryRow& row) { return row.group == station; });
        rows.append(*read);
    }
    inGroupOrder(rows);
    return rows;
}

qint64 SummaryGroups::changedSince(quint64 generation) const
{
    // With nothing noted since, LLONG_MAX keeps everything.
    if (generation == generation_)
        return LLONG_MAX;
    // The log holds at most MostChanges entries; when the change right after the generation has
    // been trimmed, what it touched is unknown, and LLONG_MIN treats everything as changed. At
    // generation 4 with a log starting at 7, changes 5 and 6 are lost.
    if (changes_.isEmpty() || changes_.firstKey() > generation + 1)
        return LLONG_MIN;
    qint64 earliest = LLONG_MAX;
    for (auto change = changes_.upperBound(generation); change != changes_.cend(); ++change)
        earliest = std::min(earliest, change.value());
    return earliest;
}

void SummaryGroups::noteChange(qint64 startMs)
{
    changes_.insert(++generation_, startMs);
    // Trims the oldest entry, which changedSince() then reads as unknown.
    if (changes_.size() > MostChanges)
        changes_.erase(changes_.begin());
}

void SummaryGroups::changedFrom(qint64 startMs)
{
    const std::lock_guard lock(mutex_);
    noteChange(startMs);
    // Drops every group ending after the start, which is the one holding the start and all later
    // ones. Station entries stay, because byStation() checks them against the change log instead.
    for (QMap<qint64, Kept>& kept : kept_)
        for (auto group = kept.begin(); group != kept.end();)
            if (group->endMs > startMs) {
                group = kept.erase(group);
                --keptCount_;
            } else {
                ++group;
            }
}

void SummaryGroups::forgetAll()
{
    const std::lock_guard lock(mutex_);
    // LLONG_MIN makes changedSince() report a change before everything, so a read in progress
    // keeps none of its groups and no station entry stored meanwhile is reused.
    noteChange(LLONG_MIN);
    kept_.clear();
    keptCount_ = 0;
    stations_.clear();
}

} // namespace ardenza::board
