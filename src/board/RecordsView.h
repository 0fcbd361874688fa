#pragma once

#include "board/HttpReply.h"
#include "board/KeptReplies.h"
#include "board/ListExport.h"
#include "board/SummaryGroups.h"
#include "board/WrittenRecords.h"

#include "records/connection/StoreLocation.h"
#include "records/query/RecordCriteria.h"
#include "records/store/RecordStore.h"

#include <QTimeZone>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// The records view's data: the records library's queries and formats
// behind the board's URLs. Used from the thread that made it, with a store
// connection of its own opened there on the first question. A store that
// cannot answer gives a 503 whose message names no store: the location,
// even masked, stays on the station; the caller hears the whole message
// through storeFailed. The answers of lists and summaries are kept
// (KeptAnswers), shared with the other views of the same store.
namespace ardenza::board {

// What the views of one store keep for each other, whichever thread asked.
struct KeptAnswers {
    KeptReplies replies;
    SummaryGroups groups;
    // SQLite: how far the records stored and voided were looked at.
    std::mutex markMutex;
    std::optional<records::StoredMark> storedMark;
};

class RecordsView {
public:
    // With a statement limit, a question whose statement runs longer is
    // ended and answered 504, which names the limit; the store is not
    // failing, so storeFailed is not told.
    RecordsView(records::StoreLocation location, QTimeZone zone,
                std::function<void(const QString&)> storeFailed,
                std::shared_ptr<KeptAnswers> kept = std::make_shared<KeptAnswers>(),
                std::chrono::milliseconds statementLimit = {});

    // What a 503 says when the store cannot answer.
    static const QString UnavailableMessage;

    // {"limit": N, "more": bool, "next": what before takes for the next page, or null, "records": [...]},
    // built whole and kept: a page of at most RecordsParameters::KeptLimit records.
    HttpReply list(const QUrlQuery& query);
    // A longer page, the same JSON to be read in pieces (piece()); nothing
    // for any other question, which list() answers.
    static std::optional<ListExport> longList(const QUrlQuery& query, const QTimeZone& zone);
    // The records library's CSV, to be read in pieces (piece()); a 400 for a bad question.
    static std::variant<ListExport, HttpReply> csv(const QUrlQuery& query, const QTimeZone& zone);
    // The export's next piece; nothing when the store cannot answer, which
    // storeFailed is told.
    std::optional<QByteArray> piece(ListExport& list);
    HttpReply record(const QString& idText); // one record with its registers
    // {"by": "hour", "since": ISO 8601, "until": ISO 8601, "rows": [...]}
    HttpReply summary(const QUrlQuery& query);
    // {"station": NAME or null, "today": ..., "last_hour": ...} as of nowMs
    // (firstPassYields); the query may bring trial and void records in.
    HttpReply yields(const QUrlQuery& query, const std::optional<QString>& station, qint64 nowMs);
    // The store has records it did not have: no answer kept stands, and
    // the summaries' groups that the new records fall in, or that follow
    // them, are read again. ids: those PostgreSQL told of (stored or
    // voided), all of them unless idsUnknown; SQLite's are looked up by row
    // number.
    void noteStored(const QStringList& ids, bool idsUnknown);

private:
    HttpReply unavailable(const records::StoreError& error);
    HttpReply listNow(const QUrlQuery& query);
    HttpReply summaryNow(const QUrlQuery& query);
    // The earliest start of the records stored since it last looked; false
    // when it cannot tell.
    bool earliestStored(const QStringList& ids, bool idsUnknown, std::optional<qint64>* earliest);
    std::optional<QList<records::SummaryRow>>
    summaryRows(const QUrlQuery& query, const records::RecordCriteria& criteria, records::StoreError* error);

    records::RecordStore store_;
    std::chrono::milliseconds statementLimit_;
    QTimeZone zone_;
    std::function<void(const QString&)> storeFailed_;
    std::shared_ptr<KeptAnswers> kept_;
    WrittenRecords written_;
};

} // namespace ardenza::board
