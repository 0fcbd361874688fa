#pragma once

#include "records/spool/SpoolSalvage.h"
#include "records/store/RecordStore.h"

#include <QString>

#include <optional>

// Sends the records waiting in a spool to the store, and takes from the
// spool only what the store confirmed. A kill between the two leaves the
// record in both; the next forwarding sends it again and the store keeps
// it once. A spool found damaged on the way is salvaged, and what could be
// read from it is forwarded.
namespace ardenza::records {

struct ForwardReport {
    int forwarded = 0;                    // stored and taken from the spool
    int remaining = 0;                    // still in the spool
    QString problem;                      // why forwarding stopped, or the spool could not be read
    std::optional<SalvageReport> salvage; // the spool was damaged
};

ForwardReport forwardSpool(RecordStore& spool, RecordStore& store);

} // namespace ardenza::records
