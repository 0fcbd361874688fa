#pragma once

#include "records/connection/StoreLocation.h"
#include "records/model/ModuleRecord.h"
#include "records/spool/RecordKeeper.h"
#include "records/spool/SpoolForwarding.h"

#include <QFuture>
#include <QThread>

#include <memory>

// The one writer of records for a whole run, in a thread of its own, so
// that no port waits for a store. Records are kept in the order they are
// handed over; each future ends once its record is stored, spooled or
// given up.
namespace ardenza::records {

class RecordsWriter {
public:
    // store: not StoreKind::None; spool: a SQLite location.
    RecordsWriter(StoreLocation store, StoreLocation spool);
    // Waits until every record handed over is kept.
    ~RecordsWriter();
    RecordsWriter(const RecordsWriter&) = delete;
    RecordsWriter& operator=(const RecordsWriter&) = delete;

    // All may be called from any thread. Nothing when the store opened.
    QFuture<std::optional<StoreError>> openStore();
    QFuture<KeepOutcome> write(ModuleRecord record);
    QFuture<ForwardReport> forwardSpool();

private:
    template <typename Result, typename Work> QFuture<Result> post(Work work);

    QThread thread_;
    QObject* context_ = nullptr;           // lives in thread_
    std::unique_ptr<RecordKeeper> keeper_; // used in thread_ only
};

} // namespace ardenza::records
