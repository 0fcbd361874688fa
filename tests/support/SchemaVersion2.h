#pragma once

#include "records/model/ModuleRecord.h"
#include "records/query/RecordFilter.h"
#include "records/store/RecordSchema.h"
#include "records/store/SqlDialect.h"

#include <QStringList>

namespace ardenza::testing {

// What turns tables of this version into those version 2 made, the records
// kept: no retests or repeats (their triggers and tables), no trial runs or voids, and
// version 2 in the version row. A program that opens them next upgrades them.
inline QStringList downgradeToVersion2(const records::SqlDialect& dialect)
{
    return records::schema::retestTriggerRemovals(dialect) +
           QStringList{QStringLiteral("DROP TABLE ardenza_retests"),
                       QStringLiteral("DROP TABLE ardenza_repeats"),
                       QStringLiteral("DROP TABLE ardenza_voids"),
                       QStringLiteral("ALTER TABLE ardenza_records DROP COLUMN trial"),
                       QStringLiteral("UPDATE ardenza_schema SET version = 2")};
}

// A record as a station of version 2 or 3 inserts it: without the columns
// of version 4, which take their defaults.
inline records::Statement insertionOfVersion3(const records::ModuleRecord& record)
{
    QStringList columns = records::schema::recordColumns(QStringLiteral("r"))
                              .remove(QStringLiteral("r."))
                              .split(QStringLiteral(", "));
    QVariantList values = records::schema::recordValues(record);
    columns.removeLast(); // trial
    values.removeLast();
    return {QStringLiteral("INSERT INTO ardenza_records (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")),
                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
            values};
}

} // namespace ardenza::testing
