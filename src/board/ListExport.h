#pragma once

#include "board/RecordPieces.h"

#include "records/model/JsonText.h"

#include <QByteArray>

#include <optional>

// A list of records written as the store gives its pieces (RecordPieces):
// the records library's CSV, or the JSON of a page of records, byte for
// byte as the page built whole.
namespace ardenza::board {

class ListExport {
public:
    enum class Format { Csv, Json };

    ListExport(records::RecordFilter filter, Format format);

    // The next piece, the heading first; nothing on the store's error.
    std::optional<QByteArray> next(records::RecordStore& store, records::StoreError* error);
    bool finished() const { return pieces_.finished(); }

    // A page's members before its records, the array of records opened.
    static void writePageHead(records::JsonText& page, int limit, const RecordPieces::Start& start);

private:
    QByteArray head(const RecordPieces::Start& start) const;
    QByteArray rows(const QList<records::ModuleRecord>& records);

    Format format_;
    std::optional<int> limit_;
    RecordPieces pieces_;
    bool started_ = false;
    bool anyRow_ = false; // a JSON record is written: a comma before the next
};

} // namespace ardenza::board
