// The records' criteria from any texts in any order: each is taken or
// refused with a reason, and what is taken keeps until after since.
#include "FuzzRequire.h"

#include "records/query/CriteriaParser.h"

#include <fuzzer/FuzzedDataProvider.h>

using ardenza::fuzz::require;
using ardenza::records::CriteriaParser;
using ardenza::records::Criterion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    CriteriaParser parser(input.ConsumeBool() ? QTimeZone::utc() : QTimeZone("Europe/Berlin"), 1000,
                          [](Criterion criterion) { return QString::number(int(criterion)); });
    while (input.remaining_bytes() > 0) {
        const auto criterion = Criterion(input.ConsumeIntegralInRange(0, int(Criterion::Grouping)));
        const QString text = QString::fromUtf8(ardenza::fuzz::bytesOf(input.ConsumeRandomLengthString(64)));
        if (!parser.take(criterion, text)) {
            require(!parser.problem().isEmpty(), "a refusal says why");
            break;
        }
        const auto& filter = parser.criteria().filter;
        require(!filter.sinceMs || !filter.untilMs || *filter.untilMs > *filter.sinceMs, "until after since");
        require(!filter.limit || (*filter.limit >= 1 && *filter.limit <= 1000), "a limit within its range");
    }
    return 0;
}
