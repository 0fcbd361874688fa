#pragma once

#include "records/model/RecordSummary.h"
#include "records/query/RecordFilter.h"

// Which records a question is about and how a summary groups them, as the
// command line and the board both ask it.
namespace ardenza::records {

// Each thing a question can say, in words that CriteriaParser reads.
enum class Criterion {
    Since,
    Until,
    UnitId,
    Station,
    Status,
    Profile,
    RunId,
    Limit,
    Before,
    Grouping,
    IncludeTrial,
    IncludeVoid,
};

struct RecordCriteria {
    RecordFilter filter;
    SummaryGrouping grouping = SummaryGrouping::Day;
};

} // namespace ardenza::records
