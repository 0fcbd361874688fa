/*
 * Helpers that fill and trim stores of records for the board's tests. Any location that does not
 * parse, and any insert or remove that fails, ends the whole run with qFatal and the store's
 * message rather than failing one test.
 */
#pragma once

#include "records/connection/StoreLocation.h"
#include "records/model/ModuleRecord.h"
#include "records/store/RecordStore.h"

#include <QList>
#include <QtGlobal>

// Stores of records for the board's tests.
namespace ardenza::testing {

inline records::StoreLocation storeAt(const QString& text)
{
    QString error;
    const std::optional<records::StoreLocation> parsed = records::StoreLocation::parse(text, &error);
    if (!parsed)
        qFatal("%s", qPrintable(error));
    return *parsed;
}

// One store serves the whole list, and the first record the store refuses stops the run.
inline void storeRecords(const records::StoreLocation& where, const QList<records::ModuleRecord>& records)
{
    records::RecordStore store(where);
    records::StoreError error;
    for (const records::ModuleRecord& record : records)
        if (!store.insert(record, &error))
            qFatal("%s", qPrintable(error.message));
}

inline void removeRecord(const records::StoreLocation& where, const QUuid& id)
{
    records::RecordStore store(where);
    records::StoreError error;
    if (!store.remove(id, &error))
        qFatal("%s", qPrintable(error.message));
}

} // namespace ardenza::testing
