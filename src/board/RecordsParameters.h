#pragma once

#include "records/query/RecordCriteria.h"

#include <QString>
#include <QTimeZone>
#include <QUrlQuery>

#include <optional>

// The records view's questions as URL parameters, read as a form sends them
// (+ is a blank) and meaning what the command line's options of the same
// names mean (records::CriteriaParser):
//   since, until  TIME (2026-12-16: since from its start, until to its end)
//   station, unit, status (passed, differs, failed, interrupted), limit
//   before        where the last page ended, as its "next" said (lists only)
//   by            hour, day, station, slot or profile (summaries only)
//   include-trial, include-void  yes to count trial runs and void records
//                 in, as --include-trial and --include-void do (every question)
// An empty parameter is no condition, as an empty field of the page's form.
namespace ardenza::board {

enum class RecordsQuestion {
    List,    // newest DefaultLimit unless limited, at most MaxLimit
    Csv,     // every record that matches unless limited
    Summary, // since, until, station, by and the inclusions only
    Yield,   // the inclusions only
};

struct RecordsParameters {
    static constexpr int DefaultLimit = 200;
    // Pages up to KeptLimit are built whole and kept for other browsers;
    // longer ones streamed as exports are. Finding where a limited list
    // starts holds the positions of its records a moment (24 bytes each).
    static constexpr int KeptLimit = 1000;
    static constexpr int MaxLimit = 100000;
    // A summary without since covers today by hour, else these last days;
    // none covers more than the most days of its grouping.
    static constexpr int DefaultDays = 30;
    static constexpr int MostHourDays = 31;
    static constexpr int MostDays = 366;

    records::RecordCriteria criteria; // a summary is by hour unless by says otherwise

    // Nothing, with the parameter and what was wrong in *error, for a query
    // that asks no such question; times without a zone are the zone's.
    static std::optional<RecordsParameters> parse(const QUrlQuery& query, RecordsQuestion question,
                                                  const QTimeZone& zone, QString* error);
    // A summary's since and until where they were not given (until: now),
    // in the zone's days, until at most the end of 9999; false, with what was
    // wrong in *error, for a span longer than the grouping allows or a since
    // that is not before until.
    bool boundSummary(qint64 nowMs, const QTimeZone& zone, QString* error);
};

} // namespace ardenza::board
