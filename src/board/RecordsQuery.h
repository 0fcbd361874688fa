#pragma once

#include "records/RecordFilter.h"
#include "records/RecordSummary.h"

#include <QString>
#include <QUrlQuery>

#include <optional>

// The records view's questions as URL parameters:
//   since, until  ISO 8601 times (2026-12-16T08:00:00Z; without a zone, the server's local time)
//   station, unit, status (passed, differs, failed, interrupted), limit
//   by            hour, day, station, slot or profile (summaries only)
// An empty parameter is no condition, as an empty field of the page's form.
namespace ardenza::board {

enum class RecordsQuestion {
    List,    // newest DefaultLimit unless limited, at most MaxLimit
    Csv,     // every record that matches unless limited
    Summary, // since, until, station and by only
};

struct RecordsQuery {
    static constexpr int DefaultLimit = 200;
    static constexpr int MaxLimit = 1000;

    records::RecordFilter filter;
    records::SummaryGrouping grouping = records::SummaryGrouping::Hour;

    // Nothing, with the parameter and what was wrong in *error, for a query that asks no such question.
    static std::optional<RecordsQuery> parse(const QUrlQuery& query, RecordsQuestion question,
                                             QString* error);
};

} // namespace ardenza::board
