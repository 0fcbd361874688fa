/*
 * Streams a record list. The first next() starts the RecordPieces and puts the heading first: the
 * CSV heading, or the JSON page's members with the records array opened. Each call then adds one
 * batch of rows, and the JSON closes once the pieces are finished.
 */
#include "board/ListExport.h"

#include "records/model/RecordFormat.h"
#include "records/query/CriteriaParser.h"

namespace ardenza::board {

ListExport::ListExport(records::RecordFilter filter, Format format)
    : format_(format), limit_(filter.limit), pieces_(std::move(filter))
{
}

void ListExport::writePageHead(records::JsonText& page, int limit, const RecordPieces::Start& start)
{
    page.beginObject().key(QLatin1StringView("limit")).number(qint64(limit));
    page.key(QLatin1StringView("more")).boolean(start.more).key(QLatin1StringView("next"));
    if (start.next)
        page.text(records::CriteriaParser::positionText(*start.next));
    else
        page.null();
    page.key(QLatin1StringView("records")).beginArray();
}

QByteArray ListExport::head(const RecordPieces::Start& start) const
{
    if (format_ == Format::Csv)
        return records::csvHeading();
    records::JsonText page;
    // With no limit in the filter, the page states 0.
    writePageHead(page, limit_.value_or(0), start);
    return page.bytes();
}

QByteArray ListExport::rows(const QList<records::ModuleRecord>& records)
{
    if (format_ == Format::Csv)
        return records::csvRows(records);
    QByteArray json;
    for (const records::ModuleRecord& record : records) {
        // exchange gives the old flag: no comma before the first record, and one before every
        // later record, across calls too.
        if (std::exchange(anyRow_, true))
            json += ',';
        json += records::listedRecordJson(record);
    }
    return json;
}

std::optional<QByteArray> ListExport::next(records::RecordStore& store, records::StoreError* error)
{
    QByteArray piece;
    if (!started_) {
        const std::optional<RecordPieces::Start> start = pieces_.start(store, error);
        if (!start)
            return std::nullopt;
        piece = head(*start);
        started_ = true;
    }
    const std::optional<QList<records::ModuleRecord>> records = pieces_.next(store, error);
    if (!records)
        return std::nullopt;
    piece += rows(*records);
    // Checked after this batch, so the closing brackets come with the last rows; CSV needs no
    // closing.
    if (format_ == Format::Json && finished())
        piece += "]}";
    return piece;
}

} // namespace ardenza::board
