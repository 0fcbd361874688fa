/*
 * Answers the board's records requests against one store connection. Each handler parses
 * parameters, queries store_ and builds an HttpReply. unavailable maps store errors to 504 for an
 * exceeded statement limit and to 503 otherwise. list, summary and yields go through
 * kept_->replies, keyed by the question text, so a repeated question reuses its built reply until
 * noteStored forgets the replies. Summaries by time or station also use kept_->groups, which
 * noteStored invalidates from the earliest newly stored start onward. Long lists and CSV exports
 * are returned as ListExport objects, and piece() advances one by one store read.
 */
#include "board/RecordsView.h"

#include "board/FirstPassYields.h"
#include "board/RecordsParameters.h"

#include "records/model/RecordFormat.h"
#include "records/query/CriteriaParser.h"

#include <QDateTime>
#include <QJsonArray>

namespace ardenza::board {

RecordsView::RecordsView(records::StoreLocation location, QTimeZone zone,
                         std::function<void(const QString&)> storeFailed, std::shared_ptr<KeptAnswers> kept,
                         std::chrono::milliseconds statementLimit)
    : store_(std::move(location)), statementLimit_(statementLimit), zone_(std::move(zone)),
      storeFailed_(std::move(storeFailed)), kept_(std::move(kept))
{
    // Set once here, so every statement this view runs is bounded; unavailable reports the same
    // value.
    store_.setStatementLimit(statementLimit_);
}

const QString RecordsView::UnavailableMessage =
    QStringLiteral("The records store cannot answer now; the station's terminal says why.");

HttpReply RecordsView::unavailable(const records::StoreError& error)
{
    // Example: a 10000 ms limit is shown as 10 s.
    if (error.overTime)
        return HttpReply::error(
            504, QStringLiteral("The records store took longer than %1 s, the most the board lets a question "
                                "take; ask for less (a shorter span, a filter).")
                     .arg(double(statementLimit_.count()) / 1000));
    // Time-outs return above, so only other failures reach storeFailed.
    if (storeFailed_)
        storeFailed_(error.message);
    return HttpReply::error(503, UnavailableMessage);
}

void RecordsView::noteStored(const QStringList& ids, bool idsUnknown)
{
    std::optional<qint64> earliest;
    // If the earliest start cannot be learned, every kept group is dropped. If nothing earlier is
    // found, the groups stay. Kept replies are forgotten in every case.
    if (!earliestStored(ids, idsUnknown, &earliest))
        kept_->groups.forgetAll();
    else if (earliest)
        kept_->groups.changedFrom(*earliest);
    kept_->replies.forget();
}

bool RecordsView::earliestStored(const QStringList& ids, bool idsUnknown, std::optional<qint64>* earliest)
{
    records::StoreError error;
    // SQLite finds new records from the stored mark. The mark is guarded by markMutex because
    // summaryRows sets it too. Other stores need the ids and report failure when they are unknown.
    if (store_.location().kind == records::StoreKind::Sqlite) {
        const std::lock_guard lock(kept_->markMutex);
        return store_.earliestStartSince(&kept_->storedMark, earliest, &error);
    }
    return !idsUnknown && store_.earliestStartOf(ids, earliest, &error);
}

HttpReply RecordsView::list(const QUrlQuery& query)
{
    // The key is the question name plus the encoded query, so the same parameters in another order
    // make another key.
    return kept_->replies.kept(QStringLiteral("list?") + query.query(QUrl::FullyEncoded),
                               [&] { return listNow(query); });
}

HttpReply RecordsView::summary(const QUrlQuery& query)
{
    return kept_->replies.kept(QStringLiteral("summary?") + query.query(QUrl::FullyEncoded),
                               [&] { return summaryNow(query); });
}

HttpReply RecordsView::yields(const QUrlQuery& query, const std::optional<QString>& station, qint64 nowMs)
{
    // Kept no longer than any other answer: the last hour moves on meanwhile.
    const QString asked =
        QStringLiteral("yields?%1&%2").arg(query.query(QUrl::FullyEncoded), station.value_or(QString()));
    return kept_->replies.kept(asked, [&] {
        QString problem;
        std::optional<RecordsParameters> parsed =
            RecordsParameters::parse(query, RecordsQuestion::Yield, zone_, &problem);
        if (!parsed)
            return HttpReply::error(400, problem);
        // station is not a Yield parameter; only the caller's argument sets it.
        parsed->criteria.filter.station = station;
        records::StoreError error;
        std::optional<QJsonObject> figures =
            firstPassYields(store_, parsed->criteria.filter, nowMs, zone_, &error);
        if (!figures)
            return unavailable(error);
        figures->insert(QStringLiteral("station"),
                        station ? QJsonValue(*station) : QJsonValue(QJsonValue::Null));
        return HttpReply::json(QJsonDocument(*figures));
    });
}

HttpReply RecordsView::listNow(const QUrlQuery& query)
{
    QString problem;
    std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(query, RecordsQuestion::List, zone_, &problem);
    if (!parsed)
        return HttpReply::error(400, problem);
    // One more than asked tells whether there are more.
    const int limit = *parsed->criteria.filter.limit;
    parsed->criteria.filter.limit = limit + 1;
    records::StoreError error;
    std::optional<QList<WrittenRecords::Written>> found = store_.listAs<WrittenRecords::Written>(
        parsed->criteria.filter, [this](const records::ListedRow& row) { return written_.of(row); }, &error);
    if (!found)
        return unavailable(error);
    // Example: limit 200 asks for 201. With 201 rows, more is true and the oldest row is dropped;
    // first() is then the page's oldest, and its position is the next page's before.
    const bool more = found->size() > limit;
    if (more)
        found->removeFirst(); // the oldest
    // A page is the board's largest kept answer: written as text, not built as JSON values first.
    records::JsonText page;
    ListExport::writePageHead(page, limit,
                              {more, more ? std::optional(found->first().position) : std::nullopt});
    for (const WrittenRecords::Written& record : *found)
        page.written(record.json);
    return HttpReply::json(page.endArray().endObject().bytes());
}

std::optional<ListExport> RecordsView::longList(const QUrlQuery& query, const QTimeZone& zone)
{
    QString problem;
    const std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(query, RecordsQuestion::List, zone, &problem);
    // A failed parse also gives nothing, as does a limit up to KeptLimit.
    if (!parsed || *parsed->criteria.filter.limit <= RecordsParameters::KeptLimit)
        return std::nullopt;
    return ListExport(parsed->criteria.filter, ListExport::Format::Json);
}

std::variant<ListExport, HttpReply> RecordsView::csv(const QUrlQuery& query, const QTimeZone& zone)
{
    QString problem;
    const std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(query, RecordsQuestion::Csv, zone, &problem);
    if (!parsed)
        return HttpReply::error(400, problem);
    return ListExport(parsed->criteria.filter, ListExport::Format::Csv);
}

std::optional<QByteArray> RecordsView::piece(ListExport& list)
{
    records::StoreError error;
    std::optional<QByteArray> bytes = list.next(store_, &error);
    // The reply is discarded, but the call still passes a non-time-out failure to storeFailed; the
    // caller sees an empty optional.
    if (!bytes)
        unavailable(error);
    return bytes;
}

HttpReply RecordsView::record(const QString& idText)
{
    const QUuid id = QUuid::fromString(idText);
    if (id.isNull())
        return HttpReply::error(400, QStringLiteral("'%1' is not a record id").arg(idText));
    records::StoreError error;
    const std::optional<records::ModuleRecord> found = store_.record(id, &error);
    // store_.record gives nothing both for a missing id and for a failure; a message in error
    // tells them apart.
    if (!found && !error.message.isEmpty())
        return unavailable(error);
    if (!found)
        return HttpReply::error(404, QStringLiteral("no record has the id %1").arg(idText));
    return HttpReply::json(QJsonDocument(records::recordJson(*found)));
}

HttpReply RecordsView::summaryNow(const QUrlQuery& query)
{
    QString problem;
    std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(query, RecordsQuestion::Summary, zone_, &problem);
    // A span that boundSummary refuses is a 400, as a bad parameter is.
    if (!parsed || !parsed->boundSummary(QDateTime::currentMSecsSinceEpoch(), zone_, &problem))
        return HttpReply::error(400, problem);
    records::StoreError error;
    const std::optional<QList<records::SummaryRow>> rows = summaryRows(query, parsed->criteria, &error);
    if (!rows)
        return unavailable(error);
    return HttpReply::json(QJsonDocument(
        QJsonObject{{QStringLiteral("by"), records::groupingName(parsed->criteria.grouping)},
                    {QStringLiteral("since"), records::utcText(*parsed->criteria.filter.sinceMs)},
                    {QStringLiteral("until"), records::utcText(*parsed->criteria.filter.untilMs)},
                    {QStringLiteral("rows"), records::summaryJson(*rows)}}));
}

std::optional<QList<records::SummaryRow>> RecordsView::summaryRows(const QUrlQuery& query,
                                                                   const records::RecordCriteria& criteria,
                                                                   records::StoreError* error)
{
    const bool byTime = criteria.grouping == records::SummaryGrouping::Hour ||
                        criteria.grouping == records::SummaryGrouping::Day;
    const bool byStation = criteria.grouping == records::SummaryGrouping::Station;
    bool marked = true;
    // Kept groups serve only hour, day and station summaries. On SQLite they need a stored mark,
    // so that noteStored can later find what was stored after it.
    if ((byTime || byStation) && store_.location().kind == records::StoreKind::Sqlite) {
        // The records stored from now on are looked up from here.
        const std::lock_guard lock(kept_->markMutex);
        std::optional<qint64> none;
        // The mark is taken once, on the first such summary. If taking it fails, this summary is
        // read straight from the store.
        marked = kept_->storedMark || store_.earliestStartSince(&kept_->storedMark, &none, error);
    }
    // Other groupings, and a SQLite store without a mark, are summarised directly every time.
    if (!(byTime || byStation) || !marked)
        return store_.summary(criteria.filter, criteria.grouping, zone_, error);
    // Everything the figures depend on but the time.
    QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    items.removeIf([](const std::pair<QString, QString>& item) {
        return item.first == QLatin1String("since") || item.first == QLatin1String("until");
    });
    std::sort(items.begin(), items.end());
    QStringList question{records::groupingName(criteria.grouping)};
    for (const auto& [name, value] : items)
        question.append(name + QLatin1Char('=') + value);
    if (byStation)
        return kept_->groups.byStation(store_, question.join(QLatin1Char('&')), criteria.filter, zone_,
                                       error);
    return kept_->groups.summary(store_, question.join(QLatin1Char('&')), criteria.filter, criteria.grouping,
                                 zone_, error);
}

} // namespace ardenza::board
