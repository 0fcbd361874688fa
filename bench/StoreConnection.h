#pragma once

#include "records/connection/StoreLocation.h"
#include "records/query/RecordFilter.h"

#include <QSqlDatabase>
#include <QString>

// A connection of the bench's own to a store, beside the program's: to fill
// it, to time a statement in it, and to write a statement out whole for
// sqlite3 or psql.
namespace ardenza::bench {

records::StoreLocation locationOf(const QString& url);

class StoreConnection {
public:
    StoreConnection(const records::StoreLocation& location, const QString& name);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_); }
    // Runs it as the program does, taking every value of every row; fails
    // on an error; gives how many rows it gave.
    int run(const records::Statement& statement) const;
    // The statement with its values written in as the driver writes them.
    QString whole(const records::Statement& statement) const;

private:
    QString name_;
};

// count records, one every spacingMs from firstMs, made by the store itself
// in one statement, with the indexes made afterwards: the record pattern of
// the bench (eight stations, a tenth of the units tested twice, one record
// in twenty failed), without registers, which no query here reads.
void fillStore(const QString& url, int count, qint64 firstMs, qint64 spacingMs);

} // namespace ardenza::bench
