#include "board/FirstPassYields.h"

#include "records/model/RecordFormat.h"

#include <QDateTime>
#include <QJsonArray>

namespace ardenza::board {
namespace {

constexpr qint64 HourMs = 3600000;
constexpr int DaySeconds = 86400;

// The records of [sinceMs, untilMs) as one group: the store's summary by
// day in a zone where all of them start on one day.
std::optional<QJsonObject> stretchJson(records::RecordStore& store, records::RecordFilter filter,
                                       qint64 sinceMs, qint64 untilMs, const QTimeZone& zone,
                                       records::StoreError* error)
{
    filter.sinceMs = sinceMs;
    filter.untilMs = untilMs;
    const std::optional<QList<records::SummaryRow>> rows =
        store.summary(filter, records::SummaryGrouping::Day, zone, error);
    if (!rows)
        return std::nullopt;
    const records::SummaryRow row = rows->value(0);
    QJsonObject stretch = records::summaryJson({row}).first().toObject();
    stretch.remove(QStringLiteral("group")); // a day of the zone that was made for it
    stretch.insert(QStringLiteral("since"), records::utcText(sinceMs));
    stretch.insert(QStringLiteral("until"), records::utcText(untilMs));
    if (row.units == 0)
        stretch.insert(QStringLiteral("first_pass_yield"), QJsonValue::Null);
    return stretch;
}

} // namespace

QTimeZone zoneWhoseDayBeginsAt(qint64 ms)
{
    const qint64 seconds = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toSecsSinceEpoch();
    int offset = -int(seconds % DaySeconds); // that second is midnight here
    // Offsets reach from 14 hours behind UTC to 14 ahead: a day fits in between.
    if (offset < QTimeZone::MinUtcOffsetSecs)
        offset += DaySeconds;
    return QTimeZone(offset);
}

std::optional<QJsonObject> firstPassYields(records::RecordStore& store, const records::RecordFilter& filter,
                                           qint64 nowMs, const QTimeZone& zone, records::StoreError* error)
{
    const qint64 todayMs =
        QDateTime::fromMSecsSinceEpoch(nowMs, zone).date().startOfDay(zone).toMSecsSinceEpoch();
    const std::optional<QJsonObject> today = stretchJson(store, filter, todayMs, nowMs, zone, error);
    if (!today)
        return std::nullopt;
    const qint64 hourAgoMs = nowMs - HourMs;
    const std::optional<QJsonObject> lastHour =
        stretchJson(store, filter, hourAgoMs, nowMs, zoneWhoseDayBeginsAt(hourAgoMs), error);
    if (!lastHour)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("today"), *today}, {QStringLiteral("last_hour"), *lastHour}};
}

} // namespace ardenza::board
