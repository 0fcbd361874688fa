#pragma once

#include "records/store/RecordStore.h"

#include <QJsonObject>
#include <QTimeZone>

#include <optional>

// The first-pass yield of today and of the last hour, each as one group of
// the store's summary: units and first passes do not add up over hours.
namespace ardenza::board {

// A zone of a fixed offset whose day begins at ms (to the second), so that
// a stretch of at most a day from then is one of its days.
QTimeZone zoneWhoseDayBeginsAt(qint64 ms);

// {"today": STRETCH, "last_hour": STRETCH}, each {"since", "until" (ISO 8601),
// "records", "units", "passed", "failed", "first_pass", "first_pass_yield"
// (null without units), "median_ms", "slowest_ms"}: of the records that
// filter chooses (a station, trial and void ones or not) but for its time;
// today is the zone's. Nothing, with *error filled in, when the store
// cannot answer.
std::optional<QJsonObject> firstPassYields(records::RecordStore& store, const records::RecordFilter& filter,
                                           qint64 nowMs, const QTimeZone& zone, records::StoreError* error);

} // namespace ardenza::board
