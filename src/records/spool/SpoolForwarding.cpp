#include "records/spool/SpoolForwarding.h"

#include <QFileInfo>

namespace ardenza::records {
namespace {

// One pass over the records waiting now; false when it stopped because the
// spool is damaged.
bool forwardWaiting(RecordStore& spool, RecordStore& store, ForwardReport& report)
{
    StoreError spoolError;
    const std::optional<QList<ModuleRecord>> waiting = spool.list({}, &spoolError);
    if (!waiting) {
        report.problem = spoolError.message;
        return !spoolError.damaged;
    }
    // Oldest first; the first record the store does not take ends the
    // forwarding, so that a store that is away costs one wait, not one a record.
    int vanished = 0;
    int forwarded = 0;
    StoreError storeError;
    for (const ModuleRecord& listed : *waiting) {
        const std::optional<ModuleRecord> record = spool.record(listed.id, &spoolError);
        if (!record && spoolError.message.isEmpty()) {
            ++vanished; // another run forwarded it meanwhile
            continue;
        }
        if (!record || !store.insert(*record, &storeError) || !spool.remove(record->id, &spoolError)) {
            report.problem = storeError.message.isEmpty() ? spoolError.message : storeError.message;
            break;
        }
        ++forwarded;
    }
    report.forwarded += forwarded;
    report.remaining = int(waiting->size()) - forwarded - vanished;
    return !spoolError.damaged;
}

} // namespace

ForwardReport forwardSpool(RecordStore& spool, RecordStore& store)
{
    ForwardReport report;
    if (spool.location().kind == StoreKind::Sqlite && !QFileInfo::exists(spool.location().path))
        return report; // nothing was ever spooled here
    if (forwardWaiting(spool, store, report))
        return report;
    report.salvage = salvageSpool(spool);
    if (!report.salvage->problem.isEmpty()) {
        report.problem = report.salvage->problem;
        return report;
    }
    report.problem.clear();
    forwardWaiting(spool, store, report);
    return report;
}

} // namespace ardenza::records
