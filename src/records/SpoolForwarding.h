#pragma once

#include "records/RecordStore.h"

#include <QString>

// Sends the records waiting in a spool to the store, and takes from the
// spool only what the store confirmed. A kill between the two leaves the
// record in both; the next forwarding sends it again and the store keeps
// it once.
namespace ardenza::records {

struct ForwardReport {
    int forwarded = 0; // stored and taken from the spool
    int remaining = 0; // still in the spool
    QString problem;   // why forwarding stopped, or the spool could not be read
};

ForwardReport forwardSpool(RecordStore& spool, RecordStore& store);

} // namespace ardenza::records
