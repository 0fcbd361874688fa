#pragma once

#include "records/store/RecordStore.h"

#include <QString>

// A spool that SQLite finds damaged is set aside beside itself, kept as it
// is and never deleted, and a new spool takes its place with every record
// that could still be read from it; from there they are forwarded as any
// spooled record, each by its id, so that none is stored twice.
namespace ardenza::records {

struct SalvageReport {
    QString setAsidePath;  // the damaged file, as it was
    int recovered = 0;     // records read from it, now in the new spool
    int registersLost = 0; // of those, records without all their registers
    QString problem;       // why it could not be set aside: the spool stays as it was

    // What happened to the spool at this path, in a sentence.
    QString text(const QString& spoolPath) const;
};

// Lets go of the spool's file first; afterwards the spool names the new file.
SalvageReport salvageSpool(RecordStore& spool);

} // namespace ardenza::records
