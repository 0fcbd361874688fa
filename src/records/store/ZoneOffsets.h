#pragma once

#include <QList>
#include <QString>
#include <QTimeZone>

// A time zone's offsets from UTC over a span of time, written as SQL, so
// that a store can group by local hours and days as the program would.
namespace ardenza::records {

class ZoneOffsets {
public:
    // The offsets in force from fromMs to toMs (UTC ms); outside the span,
    // the nearest one.
    static ZoneOffsets of(const QTimeZone& zone, qint64 fromMs, qint64 toMs);

    // An SQL expression of the local time in ms of column, a UTC time in ms.
    QString localTimeSql(const QString& column) const;

private:
    struct Change {
        qint64 atMs;
        qint64 offsetMs; // from atMs on
    };

    qint64 firstOffsetMs_ = 0;
    QList<Change> changes_; // oldest first
};

} // namespace ardenza::records
