// The board's records questions from any query: parsed or refused with a
// reason, and a summary bounded to a span that begins before it ends, within
// the most days of its grouping and the years ISO 8601 writes.
#include "FuzzRequire.h"

#include "board/RecordsParameters.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDateTime>
#include <QUrlQuery>

#include <array>

using namespace ardenza::board;
using ardenza::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // UTC, a zone with summer time, and a zone whose offset is not a whole hour, so that day
    // bounds are tried off the hour.
    static const std::array<QTimeZone, 3> zones{QTimeZone::utc(), QTimeZone("Europe/Berlin"),
                                                QTimeZone("America/St_Johns")};
    FuzzedDataProvider input(data, size);
    const auto question = RecordsQuestion(input.ConsumeIntegralInRange(0, 2));
    const QTimeZone& zone = zones[input.ConsumeIntegralInRange<std::size_t>(0, zones.size() - 1)];
    // From 1970 to 2100.
    const qint64 nowMs = input.ConsumeIntegralInRange<qint64>(0, 4102444800000);
    const QString query = QString::fromUtf8(ardenza::fuzz::bytesOf(input.ConsumeRemainingBytesAsString()));

    QString error;
    std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(QUrlQuery(query), question, zone, &error);
    if (!parsed) {
        require(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    const auto& filter = parsed->criteria.filter;
    require(!filter.sinceMs || !filter.untilMs || *filter.untilMs > *filter.sinceMs, "until after since");
    // Only a list must carry a limit, from 1 to MaxLimit; the other questions may leave it unset.
    if (question == RecordsQuestion::List)
        require(filter.limit && *filter.limit >= 1 && *filter.limit <= RecordsParameters::MaxLimit,
                "a list is limited");
    if (question != RecordsQuestion::Summary)
        return 0;
    // Cleared so that the check below judges only what boundSummary writes, not anything left over
    // from parse.
    error.clear();
    if (!parsed->boundSummary(nowMs, zone, &error)) {
        require(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    // After bounding, both ends are set, the span is at most MostDays days of 86 400 000 ms each,
    // and the end falls in a year of at most four digits.
    require(filter.sinceMs && filter.untilMs && *filter.sinceMs < *filter.untilMs,
            "a span that begins first");
    require(*filter.untilMs - *filter.sinceMs <= qint64(RecordsParameters::MostDays) * 86400000,
            "at most the most days");
    require(QDateTime::fromMSecsSinceEpoch(*filter.untilMs, QTimeZone::utc()).date().year() <= 9999,
            "an end ISO 8601 writes");
    return 0;
}
