/*
 * Keeps a ModuleRecord in the main store, falling back to the spool when that insert fails, and
 * through forward later moves spooled records into the store with forwardSpool.
 */
#include "records/RecordKeeper.h"

#include "records/RecordSchema.h"

namespace ardenza::records {

RecordKeeper::RecordKeeper(StoreLocation store, StoreLocation spool)
    : store_(std::move(store)), spool_(std::move(spool))
{
}

// An empty optional means the store opened.
std::optional<StoreError> RecordKeeper::openStore()
{
    StoreError error;
    return store_.open(&error) ? std::nullopt : std::optional(error);
}

// The outcome says where the record went. Its message carries the store's error when the record
// went to the spool, and both errors when neither took it.
KeepOutcome RecordKeeper::keep(const ModuleRecord& record)
{
    StoreError storeError;
    if (store_.insert(record, &storeError))
        return {.recordId = record.id, .place = RecordPlace::Store};
    StoreError spoolError;
    if (spool_.insert(record, &spoolError))
        return {.recordId = record.id,
                .place = RecordPlace::Spool,
                .message = QStringLiteral("record %1 waits in the spool %2 until it can be forwarded: %3")
                               .arg(schema::idText(record.id), spool_.location().path, storeError.message)};
    return {.recordId = record.id,
            .place = RecordPlace::Nowhere,
            .message =
                QStringLiteral("record not stored: %1; %2").arg(storeError.message, spoolError.message)};
}

ForwardReport RecordKeeper::forward()
{
    return forwardSpool(spool_, store_);
}

} // namespace ardenza::records
