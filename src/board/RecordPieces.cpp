/*
 * Reads a filter's records from the store a piece at a time, oldest first, by position. Each
 * next() reads up to PieceRows rows after filter_.after and then moves after past the last row. A
 * limit is moved out of the filter into remaining_. start() must run first, so that after skips
 * all but the newest limit records.
 */
#include "board/RecordPieces.h"

#include <algorithm>

namespace ardenza::board {

RecordPieces::RecordPieces(records::RecordFilter filter) : filter_(std::move(filter))
{
    remaining_ = std::exchange(filter_.limit, std::nullopt);
}

std::optional<RecordPieces::Start> RecordPieces::start(records::RecordStore& store,
                                                       records::StoreError* error)
{
    // Without a limit every match is read, so there is no start to find.
    if (!remaining_)
        return Start{};
    // One more than the limit tells whether there are more.
    records::RecordFilter beyond = filter_;
    beyond.limit = *remaining_ + 1;
    const std::optional<QList<records::RecordPosition>> newest = store.listAs<records::RecordPosition>(
        beyond,
        [](const records::ListedRow& row) {
            const records::ModuleRecord record = row.record();
            return records::RecordPosition{record.startedMs, record.id};
        },
        error);
    if (!newest)
        return std::nullopt;
    if (newest->size() <= *remaining_)
        return Start{};
    // Example: limit 3 with 5 matches asks for 4 positions. The first is the fourth newest, so the
    // pieces read the three after it; at(1) is the oldest of those three.
    filter_.after = newest->first(); // the oldest of them, one past the limit
    return Start{true, newest->at(1)};
}

std::optional<QList<records::ModuleRecord>> RecordPieces::next(records::RecordStore& store,
                                                               records::StoreError* error)
{
    records::RecordFilter pieceFilter = filter_;
    pieceFilter.limit = std::min(PieceRows, remaining_.value_or(PieceRows));
    std::optional<QList<records::ModuleRecord>> rows = store.listAs<records::ModuleRecord>(
        pieceFilter, [](const records::ListedRow& row) { return row.record(); }, error,
        records::ListFrom::Oldest);
    if (!rows)
        return std::nullopt;
    if (!rows->isEmpty())
        filter_.after = records::RecordPosition{rows->last().startedMs, rows->last().id};
    if (remaining_)
        *remaining_ -= int(rows->size());
    // Example: remaining 300 reads 128 (172 left), then 128 (44 left), then a limit-44 piece of 44
    // rows; remaining is now 0, so the read is finished.
    finished_ = rows->size() < *pieceFilter.limit || remaining_ == 0;
    return rows;
}

} // namespace ardenza::board
