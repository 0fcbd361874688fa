#pragma once

#include "records/connection/StoreLocation.h"
#include "records/model/ModuleRecord.h"
#include "records/spool/SpoolForwarding.h"
#include "records/store/RecordStore.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

// Puts each record in the store, or when the store cannot take it in the
// spool; a spool found damaged is set aside for a new one. Used from one thread.
namespace ardenza::records {

enum class RecordPlace {
    Store,
    Spool,   // the store could not take it: the message is the warning
    Nowhere, // not even the spool: the message says "record not stored" and why
};

struct KeepOutcome {
    QUuid recordId;
    RecordPlace place = RecordPlace::Nowhere;
    QString message; // empty for Store
    // Spool: the store refuses it for good (such as a schema this program
    // may no longer write), not only for now.
    bool storeRefused = false;
};

class RecordKeeper {
public:
    // store: not StoreKind::None; spool: a SQLite location.
    RecordKeeper(StoreLocation store, StoreLocation spool);

    // The store opened now, for a program that wants to know before it starts.
    std::optional<StoreError> openStore();
    KeepOutcome keep(const ModuleRecord& record);
    ForwardReport forward();

private:
    // Into the spool; a spool found damaged is salvaged first, and *salvaged says how.
    bool spool(const ModuleRecord& record, StoreError* error, QString* salvaged);

    RecordStore store_;
    RecordStore spool_;
};

} // namespace ardenza::records

Q_DECLARE_METATYPE(ardenza::records::KeepOutcome)
