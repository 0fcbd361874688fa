#pragma once

#include "records/connection/StoreLocation.h"

#include <QString>

// The little that differs between SQLite and PostgreSQL for our tables;
// every other statement is the same text on both.
namespace ardenza::records {

struct SqlDialect {
    StoreKind kind;
    QString driver;        // the Qt SQL driver
    QString driverPackage; // the Debian package that brings it
    // The client library the driver loads, by its soname: the program does
    // not link it, so that a program that never opens such a store never
    // loads it. Empty: the driver has it built in.
    QString clientLibrary;
    QString bytesType;       // a column of bytes
    QString tableExistsSql;  // one bound value, the table's name; gives a count
    QString columnExistsSql; // bound values the table's and the column's names; gives a count
    // Taken first in the transaction that creates the tables, so that two
    // programs starting at once on an empty store do not race; empty where
    // the write lock of the transaction does it already.
    QString creationLockSql;
    // What a server answers a login that it will take only once someone changes
    // the location or the server: no such database or role, a wrong or missing
    // password, no entry for the host. libpq gives a failed connection no
    // SQLSTATE, only the server's words, in English unless its lc_messages say
    // otherwise. Empty: a store that is no server.
    QString refusedLoginPattern;
};

const SqlDialect& dialectOf(StoreKind kind);

} // namespace ardenza::records
