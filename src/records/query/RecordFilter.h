#pragma once

#include "records/model/ModuleRecord.h"

#include <QString>
#include <QUuid>
#include <QVariantList>

#include <optional>

// Which records a query looks at, and the statements that find them.
namespace ardenza::records {

// Where a page of the list ends: its oldest record.
struct RecordPosition {
    qint64 startedMs = 0;
    QUuid id;
};

struct RecordFilter {
    std::optional<qint64> sinceMs; // UTC ms, from this moment on
    std::optional<qint64> untilMs; // UTC ms, before this moment
    std::optional<QString> unitId;
    std::optional<QString> station;
    std::optional<RecordStatus> status;
    std::optional<QString> profile; // a SHA-256 in hex, or else a path as recorded
    std::optional<QUuid> runId;
    std::optional<RecordPosition> before; // only records older than this one
    std::optional<RecordPosition> after;  // only records newer than this one
    std::optional<int> limit;             // this many from the end the list is read from
    // Trial runs and void records are left out unless asked for.
    bool includeTrial = false;
    bool includeVoid = false;
};

// Where a list is read from, which is the end its limit keeps: the newest
// for a page, the oldest for the next piece of a long list read in pieces.
enum class ListFrom { Newest, Oldest };

// 64 hex digits: what --profile takes for a SHA-256 rather than a path.
bool isSha256(const QString& text);

struct Statement {
    QString sql;
    QVariantList values; // bound in order
};

// " WHERE ..." for the filter without its limit, or nothing; alias names
// the records table, whose voids are joined as schema::voidJoin joins them;
// the bound values are appended.
QString whereClause(const RecordFilter& filter, const QString& alias, QVariantList& values);

// The records without their registers, from the given end, each with its void.
Statement listStatement(const RecordFilter& filter, ListFrom from = ListFrom::Newest);
Statement recordStatement(const QUuid& id);
Statement recordCount(const QUuid& id); // 1 when the store has the record, else 0
// The earliest start among the records with these ids, in the store's form.
Statement earliestStartStatement(const QStringList& ids);
// SQLite: where a look at what was stored ended, the last row numbers of
// the records and of their voids.
struct StoredMark {
    qint64 records = 0;
    qint64 voids = 0;
};
// SQLite: the earliest start among the records after the mark and among
// those voided after it, and the last row numbers.
Statement storedSinceStatement(const StoredMark& mark);
Statement registersStatement(const QUuid& id);
// The ids that begin with prefix, its % and _ taken as themselves.
Statement recordIdPrefixStatement(const QString& prefix, int limit);

} // namespace ardenza::records
