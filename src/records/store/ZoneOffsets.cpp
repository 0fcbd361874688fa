/*
 * Builds, for one time zone, the list of UTC offsets over a span of instants and turns it into an
 * SQL expression that adds the right offset to a UTC millisecond column. of() takes the offset at
 * the start of the span and then every transition inside it. localTimeSql() uses only that stored
 * state, so the span must already cover the rows the expression will see.
 */
#include "records/store/ZoneOffsets.h"

#include <QDateTime>
#include <QStringList>

namespace ardenza::records {

ZoneOffsets ZoneOffsets::of(const QTimeZone& zone, qint64 fromMs, qint64 toMs)
{
    ZoneOffsets offsets;
    // QTimeZone gives the offset in seconds, so it is scaled to ms; this offset applies to every
    // time before the first change.
    offsets.firstOffsetMs_ =
        qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(fromMs, Qt::UTC))) * 1000;
    // A zone without transitions keeps one fixed offset, and changes_ stays empty.
    if (!zone.hasTransitions())
        return offsets;
    const QTimeZone::OffsetDataList transitions = zone.transitions(
        QDateTime::fromMSecsSinceEpoch(fromMs, Qt::UTC), QDateTime::fromMSecsSinceEpoch(toMs, Qt::UTC));
    for (const QTimeZone::OffsetData& transition : transitions)
        offsets.changes_.append(
            {transition.atUtc.toMSecsSinceEpoch(), qint64(transition.offsetFromUtc) * 1000});
    return offsets;
}

QString ZoneOffsets::localTimeSql(const QString& column) const
{
    // Numbers of our own making: nothing from outside goes into the text.
    if (changes_.isEmpty())
        return QStringLiteral("(%1 + %2)").arg(column).arg(firstOffsetMs_);
    // The newest first: most records are recent.
    QStringList cases;
    // A time matches the newest change it has passed: with changes at t1 < t2, a time between them
    // fails ">= t2" and takes t1's offset, and a time before t1 falls to ELSE.
    for (auto change = changes_.crbegin(); change != changes_.crend(); ++change)
        cases.append(
            QStringLiteral("WHEN %1 >= %2 THEN %3").arg(column).arg(change->atMs).arg(change->offsetMs));
    return QStringLiteral("(%1 + CASE %2 ELSE %3 END)")
        .arg(column, cases.join(QLatin1Char(' ')))
        .arg(firstOffsetMs_);
}

} // namespace ardenza::records
