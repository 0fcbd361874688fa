#pragma once

#include "records/query/RecordFilter.h"
#include "records/store/RecordStore.h"

#include <QByteArray>

#include <optional>

// The CSV of every record a filter chooses, read from the store a piece at
// a time, oldest first: the next piece starts after the last one's last
// record, so that between pieces nothing of the store is held, neither rows
// nor a cursor, however long the client takes. With a limit, the newest
// that many, as a whole list would have them.
namespace ardenza::board {

class CsvExport {
public:
    static constexpr int PieceRows = 128; // about 45 KiB of CSV of usual records

    explicit CsvExport(records::RecordFilter filter);

    // The next piece, the heading first; nothing on the store's error.
    std::optional<QByteArray> next(records::RecordStore& store, records::StoreError* error);
    bool finished() const { return finished_; }

private:
    // Where a limited export starts: after the newest record beyond its limit.
    bool findStart(records::RecordStore& store, records::StoreError* error);

    records::RecordFilter filter_; // without the limit; after: where the next piece starts
    std::optional<int> remaining_; // rows still to come of a limited export
    bool started_ = false;
    bool finished_ = false;
};

} // namespace ardenza::board
