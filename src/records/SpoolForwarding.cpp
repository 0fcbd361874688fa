#include "records/SpoolForwarding.h"

#include <QFileInfo>

namespace ardenza::records {

ForwardReport forwardSpool(RecordStore& spool, RecordStore& store)
{
    ForwardReport report;
    if (spool.location().kind == StoreKind::Sqlite && !QFileInfo::exists(spool.location().path))
        return report; // nothing was ever spooled here
    StoreError error;
    const std::optional<QList<ModuleRecord>> waiting = spool.list({}, &error);
    if (!waiting) {
        report.problem = error.message;
        return report;
    }
    // Oldest first; the first record the store does not take ends the
    // forwarding, so that a store that is away costs one wait, not one a record.
    int vanished = 0;
    for (const ModuleRecord& listed : *waiting) {
        error = {};
        const std::optional<ModuleRecord> record = spool.record(listed.id, &error);
        if (!record && error.message.isEmpty()) {
            ++vanished; // another run forwarded it meanwhile
            continue;
        }
        if (!record || !store.insert(*record, &error) || !spool.remove(record->id, &error)) {
            report.problem = error.message;
            break;
        }
        ++report.forwarded;
    }
    report.remaining = int(waiting->size()) - report.forwarded - vanished;
    return report;
}

} // namespace ardenza::records
