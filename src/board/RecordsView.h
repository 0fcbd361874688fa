#pragma once

#include "board/HttpReply.h"
#include "board/WrittenRecords.h"

#include "records/RecordStore.h"
#include "records/StoreLocation.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimeZone>
#include <QUrlQuery>

#include <functional>

// The records view's data: the records library's queries and formats
// behind the board's URLs. Used from the server's thread; the store is
// opened there on the first question. A store that cannot answer gives a
// 503 whose message names no store: the location, even masked, stays on the
// station; the caller hears the whole message through storeFailed.
// The answers of lists and summaries are kept until the store changes (at
// most ReplyLifetimeMs), so that every browser that asks the same after a
// change costs the store one query.
namespace ardenza::board {

class RecordsView {
public:
    RecordsView(records::StoreLocation location, QTimeZone zone,
                std::function<void(const QString&)> storeFailed);

    static constexpr int ReplyLifetimeMs = 1000;
    static constexpr int MostReplies = 64;

    // {"records": [...], "limit": N, "more": bool, "next": what before takes for the next page, or null}
    HttpReply list(const QUrlQuery& query);
    HttpReply csv(const QUrlQuery& query);   // the records library's CSV, as a download
    HttpReply record(const QString& idText); // one record with its registers
    // {"by": "hour", "since": ISO 8601, "until": ISO 8601, "rows": [...]}
    HttpReply summary(const QUrlQuery& query);
    // {"station": NAME or null, "today": ..., "last_hour": ...} as of nowMs (firstPassYields)
    HttpReply yields(const std::optional<QString>& station, qint64 nowMs);
    // The store has records it did not have: no answer kept stands.
    void forget();

private:
    struct KeptReply {
        HttpReply reply;
        QElapsedTimer age;
    };

    HttpReply unavailable(const records::StoreError& error);
    HttpReply listNow(const QUrlQuery& query);
    HttpReply summaryNow(const QUrlQuery& query);
    HttpReply kept(const QString& key, const std::function<HttpReply()>& answer);

    records::RecordStore store_;
    QTimeZone zone_;
    std::function<void(const QString&)> storeFailed_;
    QHash<QString, KeptReply> replies_;
    WrittenRecords written_;
};

} // namespace ardenza::board
