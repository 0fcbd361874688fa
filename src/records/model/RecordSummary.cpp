/*
 * Maps each summary grouping to its word and back through one table that all three lookups share,
 * so a grouping's name and the parse of that name come from the same entry.
 */
#include "records/model/RecordSummary.h"

#include "records/model/NamedValues.h"

#include <array>

namespace ardenza::records {
namespace {

// One entry for each of the five SummaryGrouping enumerators, each paired with its lowercase word.
constexpr std::array<NamedValue<SummaryGrouping>, 5> groupings{{
    {SummaryGrouping::Hour, "hour"},
    {SummaryGrouping::Day, "day"},
    {SummaryGrouping::Station, "station"},
    {SummaryGrouping::Slot, "slot"},
    {SummaryGrouping::Profile, "profile"},
}};

} // namespace

QString groupingName(SummaryGrouping grouping)
{
    return nameIn(groupings, grouping);
}

QStringList groupingNames()
{
    return namesIn(groupings);
}

std::optional<SummaryGrouping> groupingNamed(QStringView name)
{
    return valueIn(groupings, name);
}

} // namespace ardenza::records
