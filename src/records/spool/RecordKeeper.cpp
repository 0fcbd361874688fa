/*
 * Puts each record in the store and, when the store refuses it, in the spool, reporting where it
 * ended up and why. A spool insert that fails as damaged leads to salvageSpool and one more
 * insert. forward hands what the spool holds to the store through forwardSpool.
 */
#include "records/spool/RecordKeeper.h"

#include "records/spool/SpoolSalvage.h"
#include "records/store/RecordSchema.h"

namespace ardenza::records {

RecordKeeper::RecordKeeper(StoreLocation store, StoreLocation spool)
    : store_(std::move(store)), spool_(std::move(spool))
{
}

std::optional<StoreError> RecordKeeper::openStore()
{
    StoreError error;
    // An error is returned only when opening fails.
    return store_.open(&error) ? std::nullopt : std::optional(error);
}

KeepOutcome RecordKeeper::keep(const ModuleRecord& record)
{
    StoreError storeError;
    if (store_.insert(record, &storeError))
        return {.recordId = record.id, .place = RecordPlace::Store};
    StoreError spoolError;
    QString salvaged;
    if (spool(record, &spoolError, &salvaged))
        return {.recordId = record.id,
                .place = RecordPlace::Spool,
                .message = QStringLiteral("record %1 waits in the spool %2 until it can be forwarded: %3%4")
                               .arg(schema::idText(record.id), spool_.location().path, storeError.message,
                                    salvaged.isEmpty() ? QString() : QStringLiteral("; ") + salvaged),
                .storeRefused = storeError.failure == StoreFailure::Refused};
    // The message carries the store's error, then the spool's, then any salvage text.
    return {.recordId = record.id,
            .place = RecordPlace::Nowhere,
            .message = QStringLiteral("record not stored: %1; %2%3")
                           .arg(storeError.message, spoolError.message,
                                salvaged.isEmpty() ? QString() : QStringLiteral("; ") + salvaged)};
}

bool RecordKeeper::spool(const ModuleRecord& record, StoreError* error, QString* salvaged)
{
    if (spool_.insert(record, error))
        return true;
    // A spool failure that is not damage is returned as it stands, without salvage.
    if (!error->damaged)
        return false;
    // Appending to a damaged spool would strand the record with the others.
    const SalvageReport salvage = salvageSpool(spool_);
    *salvaged = salvage.text(spool_.location().path);
    // A second insert is tried only when salvage reported no problem; its error replaces the first
    // in *error.
    return salvage.problem.isEmpty() && spool_.insert(record, error);
}

ForwardReport RecordKeeper::forward()
{
    return forwardSpool(spool_, store_);
}

} // namespace ardenza::records
