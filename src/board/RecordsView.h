#pragma once

#include "board/CsvExport.h"
#include "board/HttpReply.h"
#include "board/KeptReplies.h"
#include "board/WrittenRecords.h"

#include "records/RecordStore.h"
#include "records/StoreLocation.h"

#include <QTimeZone>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <variant>

// The records view's data: the records library's queries and formats
// behind the board's URLs. Used from the thread that made it, with a store
// connection of its own opened there on the first question. A store that
// cannot answer gives a 503 whose message names no store: the location,
// even masked, stays on the station; the caller hears the whole message
// through storeFailed. The answers of lists and summaries are kept
// (KeptReplies), shared with the other views of the same store.
namespace ardenza::board {

class RecordsView {
public:
    RecordsView(records::StoreLocation location, QTimeZone zone,
                std::function<void(const QString&)> storeFailed,
                std::shared_ptr<KeptReplies> kept = std::make_shared<KeptReplies>());

    // What a 503 says when the store cannot answer.
    static const QString UnavailableMessage;

    // {"records": [...], "limit": N, "more": bool, "next": what before takes for the next page, or null}
    HttpReply list(const QUrlQuery& query);
    // The records library's CSV, to be read in pieces (piece()); a 400 for a bad question.
    static std::variant<CsvExport, HttpReply> csv(const QUrlQuery& query, const QTimeZone& zone);
    // The export's next piece; nothing when the store cannot answer, which
    // storeFailed is told.
    std::optional<QByteArray> piece(CsvExport& csv);
    HttpReply record(const QString& idText); // one record with its registers
    // {"by": "hour", "since": ISO 8601, "until": ISO 8601, "rows": [...]}
    HttpReply summary(const QUrlQuery& query);
    // {"station": NAME or null, "today": ..., "last_hour": ...} as of nowMs (firstPassYields)
    HttpReply yields(const std::optional<QString>& station, qint64 nowMs);
    // The store has records it did not have: no answer kept stands.
    void forget();

private:
    HttpReply unavailable(const records::StoreError& error);
    HttpReply listNow(const QUrlQuery& query);
    HttpReply summaryNow(const QUrlQuery& query);

    records::RecordStore store_;
    QTimeZone zone_;
    std::function<void(const QString&)> storeFailed_;
    std::shared_ptr<KeptReplies> kept_;
    WrittenRecords written_;
};

} // namespace ardenza::board
