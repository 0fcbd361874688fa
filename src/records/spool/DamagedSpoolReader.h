#pragma once

#include "records/model/ModuleRecord.h"

#include <QList>
#include <QString>

// Reads what can still be read from a spool that SQLite finds damaged, page
// by page: a page it cannot read costs the rows on it, not the rest. The
// file is opened read-only and never changed.
namespace ardenza::records {

// Appended to the message of a record whose registers could not all be read.
inline const QString RegistersLostNote =
    QStringLiteral("some of its registers could not be read from a damaged spool");

struct ReadableRecords {
    QList<ModuleRecord> records; // each with the registers that could be read, oldest first
    int registersLost = 0;       // records among them that carry RegistersLostNote
};

ReadableRecords readableRecords(const QString& path);

} // namespace ardenza::records
