#pragma once

#include "records/RecordSchema.h"
#include "records/SqlDialect.h"

#include <QStringList>

namespace ardenza::testing {

// What turns tables of this version into those version 2 made, the records
// kept: no retests (their triggers and table) and version 2 in the version
// row. A program that opens them next upgrades them.
inline QStringList downgradeToVersion2(const records::SqlDialect& dialect)
{
    return records::schema::retestTriggerRemovals(dialect) +
           QStringList{QStringLiteral("DROP TABLE ardenza_retests"),
                       QStringLiteral("UPDATE ardenza_schema SET version = 2")};
}

} // namespace ardenza::testing
