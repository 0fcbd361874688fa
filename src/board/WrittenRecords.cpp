/*
 * Keeps each record's list position and JSON by its id text, so a record already seen is answered
 * without reading it again. At 4096 entries, the whole cache is cleared before the next insert.
 */
#include "board/WrittenRecords.h"

#include "records/model/RecordFormat.h"

namespace ardenza::board {

WrittenRecords::Written WrittenRecords::of(const records::ListedRow& row)
{
    const QString id = row.idText();
    if (const auto found = kept_.constFind(id); found != kept_.cend())
        return *found;
    const records::ModuleRecord record = row.record();
    // The whole cache is dropped rather than one entry, so it never holds more than MostKept.
    if (kept_.size() >= MostKept)
        kept_.clear();
    return *kept_.insert(id, {{record.startedMs, record.id}, records::listedRecordJson(record)});
}

} // namespace ardenza::board
