/*
 * Maps each RecordStatus to the lowercase name used in stored records, filters and output, and
 * back again, with all three lookups reading one table.
 */
#include "records/ModuleRecord.h"

#include "records/NamedValues.h"

namespace ardenza::records {
namespace {

// These names are the stored form, so renaming one changes how rows already stored read back.
constexpr std::array<NamedValue<RecordStatus>, 4> statuses{{
    {RecordStatus::Passed, "passed"},
    {RecordStatus::Differs, "differs"},
    {RecordStatus::Failed, "failed"},
    {RecordStatus::Interrupted, "interrupted"},
}};

} // namespace

QString statusName(RecordStatus status)
{
    return nameIn(statuses, status);
}

QStringList statusNames()
{
    return namesIn(statuses);
}

std::optional<RecordStatus> statusNamed(QStringView name)
{
    return valueIn(statuses, name);
}

} // namespace ardenza::records
