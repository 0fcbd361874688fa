#pragma once

#include <QString>

#include <optional>

// Where records go: a SQLite file, a PostgreSQL database, or nowhere. Made
// from the text the user gave (urlForms(), a password after the user
// included, or none). Connecting is StoreConnection's.
namespace ardenza::records {

enum class StoreKind { None, Sqlite, Postgresql };

struct StoreLocation {
    StoreKind kind = StoreKind::None;
    QString text; // as given, password included: show displayText() instead

    QString path;            // sqlite
    bool makeFolder = false; // sqlite: the folder is ours to create (the default and the spool)

    QString host;     // postgresql
    int port = 0;     // 0: libpq's default
    QString user;     // empty: libpq's default
    QString password; // empty: libpq finds it (PGPASSWORD, PGPASSFILE, ~/.pgpass)
    QString database;
    QString sslMode; // empty: libpq's default

    // The text with any password masked: the only form in which a location is shown.
    QString displayText() const;

    // Nothing, with the reason in *error (naming the location masked), for text that is no location.
    static std::optional<StoreLocation> parse(const QString& text, QString* error);

    // The two forms of a store's URL as help and errors name them:
    // "sqlite:PATH, postgresql://[user@]host[:port]/dbname[?sslmode=MODE]".
    static QString urlForms();

    // The store without --records or ARDENZA_RECORDS, a SQLite file under $XDG_DATA_HOME.
    static StoreLocation defaultStore();
    // The default store as help names it, the variable unexpanded.
    static QString defaultStoreText();
    // The local spool for the records this store could not take, under
    // $XDG_STATE_HOME/ardenza-config: one per store, so that a record waits
    // for its own store whichever store another run names.
    static StoreLocation spoolFor(const StoreLocation& store);
    // The spools' folder as help names it, the variable unexpanded.
    static QString spoolFolderText();
    // The option's text when there is one, else ARDENZA_RECORDS when it is set, else the default.
    static std::optional<StoreLocation> chosen(const std::optional<QString>& option, QString* error);
};

// Any text that may hold a location, with the password of a URL replaced by ***.
QString maskedLocation(const QString& text);

} // namespace ardenza::records
