/*
 * Gives tests a StoreLocation for a SQLite file and a second QSQLITE connection to that same file,
 * so a test can read a store's tables apart from the store's own connection. OwnConnection
 * registers and opens on construction, aborting if the open fails. column() runs one statement and
 * collects its first column, and the destructor closes the connection and drops its registration.
 */
#pragma once

#include "records/connection/StoreLocation.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace ardenza::testing {

inline records::StoreLocation sqliteAt(const QString& path)
{
    // The text is the path with "sqlite:" in front, so "/tmp/a.db" gives "sqlite:/tmp/a.db".
    return {.kind = records::StoreKind::Sqlite, .text = QStringLiteral("sqlite:") + path, .path = path};
}

// A connection of the test's own, beside the store's.
class OwnConnection {
public:
    explicit OwnConnection(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~OwnConnection()
    {
        // Closing before removeDatabase leaves no open handle under the name when the registration
        // is dropped.
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Any failing statement aborts the whole test run; a NULL value comes back as an empty string.
    QStringList column(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(name_));
        if (!query.exec(sql))
            qFatal("%s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        QStringList values;
        while (query.next())
            values.append(query.value(0).toString());
        return values;
    }

private:
    QString name_ = QStringLiteral("test-own");
};

} // namespace ardenza::testing
