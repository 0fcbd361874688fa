#pragma once

#include "records/model/RecordSummary.h"
#include "records/query/RecordFilter.h"
#include "records/store/RecordStore.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <mutex>
#include <optional>

// Summaries by hour or by day put together from each group's figures. A
// whole group's figures are read from the store once and kept until a
// record comes whose start is in that group or before it (a unit's earlier
// record makes its later ones retests, which changes later groups' first
// passes); only the groups that the span cuts, at its ends (today's among
// them), are read every time. So moving since by a second reads one group
// again, not the span. A summary by station is kept whole: asked again with
// the same since and a later until, only the stations with records from the
// last until on are read again, unless a change came before that until
// (a late record, a void) or most stations have such records, when all are. Shared by the threads that ask
// the store.
namespace ardenza::board {

class SummaryGroups {
public:
    static constexpr int MostKept = 50000;  // groups of every question together, a few MB
    static constexpr int MostChanges = 256; // remembered for the groups being read meanwhile
    static constexpr int MostStationQuestions = 64;

    // The rows of the summary of filter's since to until (both given), in
    // the order of their names; nothing on the store's error. question
    // names everything the summary depends on but its time.
    std::optional<QList<records::SummaryRow>> summary(records::RecordStore& store, const QString& question,
                                                      const records::RecordFilter& filter,
                                                      records::SummaryGrouping grouping,
                                                      const QTimeZone& zone, records::StoreError* error);
    // The same for a summary by station.
    std::optional<QList<records::SummaryRow>> byStation(records::RecordStore& store, const QString& question,
                                                        const records::RecordFilter& filter,
                                                        const QTimeZone& zone, records::StoreError* error);
    // A record came whose start is this: its group and every later one are read again.
    void changedFrom(qint64 startMs);
    // Records came, which ones is not known.
    void forgetAll();

private:
    struct Group {
        qint64 startMs;
        qint64 endMs;
        QString name; // as the store names it
        bool whole;   // not cut by the span
    };
    struct Kept {
        qint64 endMs;
        std::optional<records::SummaryRow> row; // none: the group has no records
    };
    struct KeptStations {
        qint64 sinceMs;
        qint64 untilMs;
        quint64 generation; // as the read began
        QList<records::SummaryRow> rows;
    };

    // The kept rows with those of the stations that have records from its until on read again.
    static std::optional<QList<records::SummaryRow>>
    refreshed(records::RecordStore& store, const KeptStations& kept, const records::RecordFilter& filter,
              const QTimeZone& zone, records::StoreError* error);
    static QList<Group> groupsOf(qint64 sinceMs, qint64 untilMs, records::SummaryGrouping grouping,
                                 const QTimeZone& zone);

    // The earliest start a change since generation touched; the lowest of
    // all when that is too long ago to tell.
    qint64 changedSince(quint64 generation) const;
    void noteChange(qint64 startMs); // with the lock held

    std::mutex mutex_;
    quint64 generation_ = 0; // one for each change
    // The latest changes, by generation: the start each came from.
    QMap<quint64, qint64> changes_;
    QHash<QString, QMap<qint64, Kept>> kept_;
    int keptCount_ = 0;
    QHash<QString, KeptStations> stations_; // by question
};

} // namespace ardenza::board
