#pragma once

#include "board/HttpReply.h"

#include "records/RecordStore.h"
#include "records/StoreLocation.h"

#include <QTimeZone>
#include <QUrlQuery>

#include <functional>

// The records view's data: the records library's queries and formats
// behind the board's URLs. Used from the server's thread; the store is
// opened there on the first question. A store that cannot answer gives a
// 503 whose message names no store: the location, even masked, stays on the
// station; the caller hears the whole message through storeFailed.
namespace ardenza::board {

class RecordsView {
public:
    RecordsView(records::StoreLocation location, QTimeZone zone,
                std::function<void(const QString&)> storeFailed);

    HttpReply list(const QUrlQuery& query);    // {"records": [...], "limit": N, "more": bool}
    HttpReply csv(const QUrlQuery& query);     // the records library's CSV, as a download
    HttpReply record(const QString& idText);   // one record with its registers
    HttpReply summary(const QUrlQuery& query); // {"by": "hour", "rows": [...]}

private:
    HttpReply unavailable(const records::StoreError& error);

    records::RecordStore store_;
    QTimeZone zone_;
    std::function<void(const QString&)> storeFailed_;
};

} // namespace ardenza::board
