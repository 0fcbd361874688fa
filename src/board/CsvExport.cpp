/*
 * Streams a filter's records as CSV, one piece per call to next. Each piece reads at most
 * PieceRows rows, oldest first, starting after filter_.after, and then moves that position past
 * the piece's last row. On the first call a limited export finds its starting point and the
 * heading is put before the rows.
 */
#include "board/CsvExport.h"

#include "records/model/RecordFormat.h"

#include <algorithm>

namespace ardenza::board {

CsvExport::CsvExport(records::RecordFilter filter) : filter_(std::move(filter))
{
    // Without a limit remaining_ stays empty, and the export runs until a piece comes back short.
    remaining_ = std::exchange(filter_.limit, std::nullopt);
}

bool CsvExport::findStart(records::RecordStore& store, records::StoreError* error)
{
    records::RecordFilter beyond = filter_;
    // Asks for one more than the limit. With a limit of 3 and 5 matching records, 4 come back, and
    // the export starts after the extra one, leaving the newest three.
    beyond.limit = *remaining_ + 1;
    const std::optional<QList<records::RecordPosition>> newest = store.listAs<records::RecordPosition>(
        beyond,
        [](const records::ListedRow& row) {
            const records::ModuleRecord record = row.record();
            return records::RecordPosition{record.startedMs, record.id};
        },
        error);
    if (!newest)
        return false;
    // When no more than the limit match, filter_.after is left as given and every matching record
    // is exported.
    if (newest->size() > *remaining_)
        filter_.after = newest->first(); // the oldest of them, one past the limit
    return true;
}

std::optional<QByteArray> CsvExport::next(records::RecordStore& store, records::StoreError* error)
{
    QByteArray piece;
    if (!started_) {
        if (remaining_ && !findStart(store, error))
            return std::nullopt;
        piece = records::csvHeading();
        started_ = true;
    }
    records::RecordFilter pieceFilter = filter_;
    // Worked example: remaining 300 asks for 128, 128, then 44. An unlimited export always asks
    // for 128.
    pieceFilter.limit = std::min(PieceRows, remaining_.value_or(PieceRows));
    const std::optional<QList<records::ModuleRecord>> rows = store.listAs<records::ModuleRecord>(
        pieceFilter, [](const records::ListedRow& row) { return row.record(); }, error,
        records::ListFrom::Oldest);
    if (!rows)
        return std::nullopt;
    if (!rows->isEmpty())
        filter_.after = records::RecordPosition{rows->last().startedMs, rows->last().id};
    if (remaining_)
        *remaining_ -= int(rows->size());
    // A short piece means the store has nothing more after filter_.after.
    finished_ = rows->size() < *pieceFilter.limit || remaining_ == 0;
    return piece + records::csvRows(*rows);
}

} // namespace ardenza::board
