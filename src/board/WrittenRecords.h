#pragma once

#include "records/query/RecordFilter.h"
#include "records/store/RecordStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The list's JSON of each record the board has written, by the record's id.
// A stored record never changes, so a page asked again after new records
// came writes only the new ones, and of the others reads no more than ids.
namespace ardenza::board {

class WrittenRecords {
public:
    struct Written {
        records::RecordPosition position; // where the record stands in a list
        QByteArray json;
    };

    static constexpr int MostKept = 4096; // a few pages of the largest, about 2 MB

    Written of(const records::ListedRow& row);

private:
    QHash<QString, Written> kept_;
};

} // namespace ardenza::board
