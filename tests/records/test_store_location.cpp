/*
 * Tests for StoreLocation. They check how it turns a text into a store kind and its connection
 * parts, or into an error message that says what is wrong with the password masked. They also
 * check where the default store and each store's spool file go under the XDG folders, and the
 * order in which `chosen` takes an option, then the ARDENZA_RECORDS variable, then the default.
 * Each `_data` slot fills the rows that its slot of the same name reads through QFETCH and QTEST.
 * Several tests set HOME, XDG_DATA_HOME, XDG_STATE_HOME or ARDENZA_RECORDS themselves, because
 * StoreLocation reads them when it is called.
 */
#include "records/connection/StoreLocation.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace ardenza::records;

// Without this declaration StoreKind could not be used as a QTest column type, and
// `addColumn<StoreKind>`, QFETCH and QTEST on the kind would not compile.
Q_DECLARE_METATYPE(ardenza::records::StoreKind)

class TestStoreLocation : public QObject {
    Q_OBJECT
private slots:
    // Each `_data` slot below pairs with the slot named without the suffix, and QTest runs that
    // slot once per row the `_data` slot adds.
    void parse_goodText_givesItsParts_data();
    void parse_goodText_givesItsParts();
    void parse_badText_namesWhatIsWrong_data();
    void parse_badText_namesWhatIsWrong();
    void displayText_masksThePassword_data();
    void displayText_masksThePassword();
    void defaults_followXdgFolders_data();
    void defaults_followXdgFolders();
    void spoolFor_oneSpoolPerStore_data();
    void spoolFor_oneSpoolPerStore();
    void chosen_optionThenVariableThenDefault();
};

void TestStoreLocation::parse_goodText_givesItsParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sslMode");

    // The columns that a kind does not use stay empty, and the port is 0 whenever the text gives
    // none.
    QTest::newRow("none") << "none" << StoreKind::None << ""
                          << "" << 0 << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("sqlite absolute") << "sqlite:/var/lib/line/records.sqlite" << StoreKind::Sqlite
                                     << "/var/lib/line/records.sqlite"
                                     << "" << 0 << ""
                                     << ""
                                     << ""
                                     << "";
    // A relative sqlite path is kept as written here; only the spool key resolves it against the
    // current folder.
    QTest::newRow("sqlite relative") << "sqlite:records.sqlite" << StoreKind::Sqlite << "records.sqlite"
                                     << "" << 0 << ""
                                     << ""
                                     << ""
                                     << "";
    // With no `:port` in the URL, the port column expects 0 rather than a default port number.
    QTest::newRow("host and database") << "postgresql://db.line/records" << StoreKind::Postgresql << ""
                                       << "db.line" << 0 << ""
                                       << ""
                                       << "records"
                                       << "";
    QTest::newRow("everything") << "postgresql://ana@db.line:5433/records?sslmode=verify-full"
                                << StoreKind::Postgresql << ""
                                << "db.line" << 5433 << "ana"
                                << ""
                                << "records"
                                << "verify-full";
    // The first ':' after the user starts the password, and later colons stay in it. %40 and %2F
    // are decoded only after the split, so "s%40c:r%2Fet" becomes "s@c:r/et" and the encoded @
    // does not end the user part.
    QTest::newRow("password, encoded")
        << "postgresql://ana:s%40c:r%2Fet@10.0.0.7/line%20one" << StoreKind::Postgresql << ""
        << "10.0.0.7" << 0 << "ana"
        << "s@c:r/et"
        << "line one"
        << "";
    // The brackets are stripped from the IPv6 host, and the port is read after the closing ].
    QTest::newRow("IPv6 and port") << "postgresql://[::1]:6543/records" << StoreKind::Postgresql << ""
                                   << "::1" << 6543 << ""
                                   << ""
                                   << "records"
                                   << "";
    // A host made of percent-encoded slashes decodes to a folder path, here "/run/postgresql".
    QTest::newRow("socket folder") << "postgresql://%2Frun%2Fpostgresql/records" << StoreKind::Postgresql
                                   << ""
                                   << "/run/postgresql" << 0 << ""
                                   << ""
                                   << "records"
                                   << "";
}

void TestStoreLocation::parse_goodText_givesItsParts()
{
    QFETCH(QString, text);
    QString error;
    const std::optional<StoreLocation> location = StoreLocation::parse(text, &error);
    QVERIFY2(location, qPrintable(error));
    QTEST(location->kind, "kind");
    QTEST(location->path, "path");
    QTEST(location->host, "host");
    QTEST(location->port, "port");
    QTEST(location->user, "user");
    QTEST(location->password, "password");
    QTEST(location->database, "database");
    QTEST(location->sslMode, "sslMode");
    // `text` keeps the exact string that was parsed, so the original location can be shown back
    // unchanged.
    QCOMPARE(location->text, text);
    QVERIFY(!location->makeFolder); // a folder the user named is not made for them
}

void TestStoreLocation::parse_badText_namesWhatIsWrong_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Every message ends with this list of the accepted forms, so each expected message below
    // appends `forms`.
    const QString forms =
        QStringLiteral(" (write sqlite:PATH, postgresql://[user@]host[:port]/dbname[?sslmode=MODE] or none)");
    // An empty text is quoted as "" so the message still shows what was given.
    QTest::newRow("empty") << ""
                           << "\"\": not a records location" + forms;
    QTest::newRow("other scheme") << "mysql://db/records"
                                  << "mysql://db/records: not a records location" + forms;
    // Only the lower-case word "none" is accepted.
    QTest::newRow("capital none") << "None"
                                  << "None: not a records location" + forms;
    // The message is the text, then ": ", then the reason, so "sqlite:" gives "sqlite:: names no
    // file".
    QTest::newRow("no file") << "sqlite:"
                             << "sqlite:: names no file" + forms;
    QTest::newRow("no database") << "postgresql://db.line"
                                 << "postgresql://db.line: names no database" + forms;
    QTest::newRow("empty database") << "postgresql://db.line/"
                                    << "postgresql://db.line/: names no database" + forms;
    QTest::newRow("database with /") << "postgresql://db.line/a/b"
                                     << "postgresql://db.line/a/b: the database name holds a /" + forms;
    QTest::newRow("no host") << "postgresql://:5432/records"
                             << "postgresql://:5432/records: names no host" + forms;
    // A port must be a number from 1 to 65535. Zero, 65536, a number with trailing letters and an
    // empty port after ':' all get this same message, with the port text quoted.
    QTest::newRow("port 0") << "postgresql://db:0/records"
                            << "postgresql://db:0/records: the port \"0\" is not a number from 1 to 65535" +
                                   forms;
    QTest::newRow("port too big")
        << "postgresql://db:65536/records"
        << "postgresql://db:65536/records: the port \"65536\" is not a number from 1 to "
           "65535" +
               forms;
    QTest::newRow("port not a number")
        << "postgresql://db:54x/records"
        << "postgresql://db:54x/records: the port \"54x\" is not a number from 1 to "
           "65535" +
               forms;
    QTest::newRow("empty port") << "postgresql://db:/records"
                                << "postgresql://db:/records: the port \"\" is not a number from 1 to 65535" +
                                       forms;
    // An opening [ for an IPv6 host needs its ], or nothing after it can be split into port and
    // database.
    QTest::newRow("unclosed [") << "postgresql://[::1/records"
                                << "postgresql://[::1/records: the [ of the host is not closed" + forms;
    // An '@' with nothing before it is refused rather than read as having no user.
    QTest::newRow("no user") << "postgresql://@db/records"
                             << "postgresql://@db/records: names no user before the @" + forms;
    QTest::newRow("fragment") << "postgresql://db/records#x"
                              << "postgresql://db/records#x: a store's URL has no #fragment" + forms;
    // sslmode is the only query parameter accepted, and any other name is refused and named.
    QTest::newRow("unknown parameter")
        << "postgresql://db/records?user=ana"
        << "postgresql://db/records?user=ana: the parameter \"user\" is not known "
           "(sslmode is)" +
               forms;
    QTest::newRow("bad sslmode")
        << "postgresql://db/records?sslmode=maybe"
        << "postgresql://db/records?sslmode=maybe: sslmode \"maybe\" is none of disable, "
           "allow, prefer, require, verify-ca, verify-full" +
               forms;
    // The password stays hidden in the message about another part.
    QTest::newRow("bad port, password")
        << "postgresql://ana:secret@db:99999/records"
        << "postgresql://ana:***@db:99999/records: the port \"99999\" is not a "
           "number from 1 to 65535" +
               forms;
    QTest::newRow("no database, password") << "postgresql://ana:secret@db"
                                           << "postgresql://ana:***@db: names no database" + forms;
}

void TestStoreLocation::parse_badText_namesWhatIsWrong()
{
    QFETCH(QString, text);
    QString error;
    // A failed parse returns no location and writes its message through the error pointer.
    QVERIFY(!StoreLocation::parse(text, &error));
    QTEST(error, "message");
}

void TestStoreLocation::displayText_masksThePassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Only the password is replaced by "***"; the user, host, port and database stay as written.
    QTest::newRow("password") << "postgresql://ana:secret@db:5432/records"
                              << "postgresql://ana:***@db:5432/records";
    // The password runs up to the last '@', so a password holding ':' and '@' is still masked as a
    // whole.
    QTest::newRow("password with @ and :") << "postgresql://ana:se:c@ret@db/records"
                                           << "postgresql://ana:***@db/records";
    // An empty password after ':' is still shown as "***".
    QTest::newRow("empty password") << "postgresql://ana:@db/records"
                                    << "postgresql://ana:***@db/records";
    QTest::newRow("no password") << "postgresql://ana@db:5432/records"
                                 << "postgresql://ana@db:5432/records";
    QTest::newRow("no user") << "postgresql://db:5432/records"
                             << "postgresql://db:5432/records";
    // sqlite paths are never masked, even when they contain ':' and '@'.
    QTest::newRow("sqlite") << "sqlite:/srv/a:b@c.sqlite"
                            << "sqlite:/srv/a:b@c.sqlite";
}

void TestStoreLocation::displayText_masksThePassword()
{
    QFETCH(QString, text);
    // The free function on the raw text and `displayText` on the parsed location must give the
    // same masked string.
    QTEST(maskedLocation(text), "shown");
    QString error;
    const std::optional<StoreLocation> location = StoreLocation::parse(text, &error);
    QVERIFY2(location, qPrintable(error));
    QTEST(location->displayText(), "shown");
}

// HOME in the expected paths is a placeholder that the test replaces with the HOME it sets.
void TestStoreLocation::defaults_followXdgFolders_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("spoolFolder");

    QTest::newRow("set") << QByteArray("/xdg/data") << QByteArray("/xdg/state")
                         << "/xdg/data/ardenza-config/records.sqlite"
                         << "/xdg/state/ardenza-config/";
    // With the variables unset, the data folder falls back to HOME/.local/share and the state
    // folder to HOME/.local/state.
    QTest::newRow("unset") << QByteArray() << QByteArray()
                           << "HOME/.local/share/ardenza-config/records.sqlite"
                           << "HOME/.local/state/ardenza-config/";
    // XDG base directories ignore relative paths.
    QTest::newRow("relative") << QByteArray("data") << QByteArray("state")
                              << "HOME/.local/share/ardenza-config/records.sqlite"
                              << "HOME/.local/state/ardenza-config/";
}

void TestStoreLocation::defaults_followXdgFolders()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, store);
    QFETCH(QString, spoolFolder);
    // Setting HOME makes the fallback paths in the "unset" and "relative" rows predictable.
    qputenv("HOME", "/home/ana");
    // A null QByteArray marks a variable to unset, which is a different case from one set to an
    // empty value.
    dataHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
    stateHome.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", stateHome);
    store.replace(QLatin1String("HOME"), QLatin1String("/home/ana"));
    spoolFolder.replace(QLatin1String("HOME"), QLatin1String("/home/ana"));

    // `defaultStore` reads the variables at call time, so it sees the values set just above.
    const StoreLocation defaultStore = StoreLocation::defaultStore();
    QCOMPARE(defaultStore.kind, StoreKind::Sqlite);
    QCOMPARE(defaultStore.path, store);
    QCOMPARE(defaultStore.displayText(), "sqlite:" + store);
    // The default store's folder is made for the user, unlike a folder named in the text.
    QVERIFY(defaultStore.makeFolder);
    // The help names this store, with the folder as a variable.
    if (dataHome.startsWith('/'))
        QCOMPARE(StoreLocation::defaultStoreText().replace(QLatin1String("$XDG_DATA_HOME"),
                                                           QString::fromUtf8(dataHome)),
                 defaultStore.displayText());
    // The spool is itself a sqlite store placed in the state folder.
    const StoreLocation spoolLocation = StoreLocation::spoolFor(defaultStore);
    QCOMPARE(spoolLocation.kind, StoreKind::Sqlite);
    // The folder is escaped because it is matched literally. The file name must be "spool-"
    // followed by exactly 16 lower-case hex digits and ".sqlite".
    QVERIFY2(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(spoolFolder) +
                                QStringLiteral("spool-[0-9a-f]{16}\\.sqlite$"))
                 .match(spoolLocation.path)
                 .hasMatch(),
             qPrintable(spoolLocation.path));
    QVERIFY(spoolLocation.makeFolder);
}

// `shared` says whether the two locations must map to the same spool file.
void TestStoreLocation::spoolFor_oneSpoolPerStore_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");
    // clang-format off
    QTest::newRow("the same file") << "sqlite:/srv/line.sqlite" << "sqlite:/srv/line.sqlite" << true;
    // A relative path is resolved against the current folder before the key is made, so it shares
    // a spool with the same file given as an absolute path.
    QTest::newRow("the same file, relative") << "sqlite:line.sqlite" << "sqlite:" + QDir::currentPath() + "/line.sqlite" << true;
    QTest::newRow("another file") << "sqlite:/srv/line.sqlite" << "sqlite:/srv/other.sqlite" << false;
    // The password is not part of the spool key, so the same server, user and database share a
    // spool with or without it.
    QTest::newRow("a password more") << "postgresql://ana@db:5433/line" << "postgresql://ana:s3cret@db:5433/line" << true;
    QTest::newRow("another database") << "postgresql://ana@db:5433/line" << "postgresql://ana@db:5433/line2" << false;
    QTest::newRow("another user") << "postgresql://ana@db/line" << "postgresql://bo@db/line" << false;
    QTest::newRow("another host") << "postgresql://db-1/line" << "postgresql://db-2/line" << false;
    QTest::newRow("another port") << "postgresql://db:5432/line" << "postgresql://db:5433/line" << false;
    // The kind is part of the key, so a sqlite file whose path spells a server URL does not share
    // the server's spool.
    QTest::newRow("a file named like the server") << "sqlite:postgresql://db/line" << "postgresql://db/line" << false;
    // clang-format on
}

void TestStoreLocation::spoolFor_oneSpoolPerStore()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, shared);
    QString error;
    // The spool path depends only on the parsed location.
    const QString firstSpool = StoreLocation::spoolFor(*StoreLocation::parse(first, &error)).path;
    const QString secondSpool = StoreLocation::spoolFor(*StoreLocation::parse(second, &error)).path;
    QCOMPARE(firstSpool == secondSpool, shared);
    // The password must not leak into the spool file's path.
    QVERIFY(!firstSpool.contains(QLatin1String("s3cret")));
}

void TestStoreLocation::chosen_optionThenVariableThenDefault()
{
    // The expected default path below depends on this value.
    qputenv("XDG_DATA_HOME", "/xdg/data");
    QString error;
    // With no option and no variable, `chosen` falls back to the default store.
    qunsetenv("ARDENZA_RECORDS");
    QCOMPARE(StoreLocation::chosen(std::nullopt, &error)->path, "/xdg/data/ardenza-config/records.sqlite");
    qputenv("ARDENZA_RECORDS", "sqlite:/from/variable.sqlite");
    QCOMPARE(StoreLocation::chosen(std::nullopt, &error)->path, "/from/variable.sqlite");
    // An explicit option wins over the variable.
    QCOMPARE(StoreLocation::chosen(QStringLiteral("none"), &error)->kind, StoreKind::None);
    qputenv("ARDENZA_RECORDS", "bogus");
    // An unparsable variable makes `chosen` fail with parse's own message rather than fall back to
    // the default.
    QVERIFY(!StoreLocation::chosen(std::nullopt, &error));
    QCOMPARE(error, "bogus: not a records location (write sqlite:PATH, "
                    "postgresql://[user@]host[:port]/dbname[?sslmode=MODE] or none)");
    // The variable is removed again once this test is done with it.
    qunsetenv("ARDENZA_RECORDS");
}

// QTEST_GUILESS_MAIN runs the tests inside a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestStoreLocation)
#include "test_store_location.moc"
