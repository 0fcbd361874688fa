#pragma once

#include "records/model/RecordSummary.h"
#include "records/query/RecordFilter.h"
#include "records/store/ZoneOffsets.h"

class QSqlQuery;

// A summary computed by the store, a row a group: what the program keeps
// of the records is the groups' figures, never the records.
namespace ardenza::records {

// The first and the last start among all records, for the span that the
// zone's offsets must cover; no row values when the store is empty.
Statement startSpanStatement();

// Rows in no particular order; offsets must cover the records the filter
// chooses (only hours and days use them).
Statement summaryStatement(const RecordFilter& filter, SummaryGrouping grouping, const ZoneOffsets& offsets);
// What a summary is measured against: one plain aggregate of the records
// table per group (records, distinct unit ids, passed records, slowest),
// the filter's time alone.
Statement plainGroupingStatement(const RecordFilter& filter, SummaryGrouping grouping,
                                 const ZoneOffsets& offsets);
// The stations of the records the filter chooses, trial and void ones among
// them (a void changes its station's figures too), one row each.
Statement stationsStatement(const RecordFilter& filter);
SummaryRow summaryRowFrom(const QSqlQuery& query, SummaryGrouping grouping);

} // namespace ardenza::records
