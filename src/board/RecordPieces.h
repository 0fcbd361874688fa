#pragma once

#include "records/query/RecordFilter.h"
#include "records/store/RecordStore.h"

#include <QList>

#include <optional>

// Every record a filter chooses, read from the store a piece at a time,
// oldest first: the next piece starts after the last one's last record, so
// that between pieces nothing of the store is held, neither rows nor a
// cursor, however long the client takes. With a limit, the newest that
// many, as a whole list would have them.
namespace ardenza::board {

class RecordPieces {
public:
    static constexpr int PieceRows = 128; // about 45 KiB of CSV, 90 KiB of JSON of usual records

    // Whether records lie beyond a limited list, and then the oldest of the
    // list's, where the next page ends.
    struct Start {
        bool more = false;
        std::optional<records::RecordPosition> next;
    };

    explicit RecordPieces(records::RecordFilter filter);

    // Read before the first piece; nothing on the store's error.
    std::optional<Start> start(records::RecordStore& store, records::StoreError* error);
    // The next piece (without registers); nothing on the store's error.
    std::optional<QList<records::ModuleRecord>> next(records::RecordStore& store, records::StoreError* error);
    bool finished() const { return finished_; }

private:
    records::RecordFilter filter_; // without the limit; after: where the next piece starts
    std::optional<int> remaining_; // rows still to come of a limited list
    bool finished_ = false;
};

} // namespace ardenza::board
