/*
 * Tests that RecordStore's step-by-step schema upgrades give the same tables as a fresh store,
 * keep stations of versions 2 and 3 able to write, and leave a store at the last good version when
 * a step fails. Each test gets an empty SQLite file or PostgreSQL database from emptyStore and
 * fills it with an older version's statements through runBy, on a connection of its own. It then
 * opens the store with RecordStore and checks the result with raw queries through column. schemaOf
 * flattens a store's make-up into sorted text lines, so two stores compare as plain string lists.
 * initTestCase has to start the shared PostgreSQL server before any data row uses it.
 */
#include "support/PostgresServer.h"
#include "support/RecordSamples.h"
#include "support/SchemaVersion1.h"
#include "support/SchemaVersion2.h"
#include "support/SchemaVersion3.h"
#include "support/SqliteConnection.h"
#include "support/TestFolder.h"

#include "records/store/RecordStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace ardenza::records;
using ardenza::testing::sampleRecord;
using ardenza::testing::TestFolder;

// Registering StoreKind as a metatype lets it be a QTest data column, read back with QFETCH.
Q_DECLARE_METATYPE(ardenza::records::StoreKind)

namespace {

// What a store is made of, a line each, for comparing two stores: its
// tables' columns (their order and defaults aside: a column an upgrade adds
// comes last, with the default the rows before it take), keys, indexes,
// triggers and, in PostgreSQL, the triggers' functions.
const QStringList SqliteSchema{
    QStringLiteral(
        "SELECT m.name || '.' || c.name || ' ' || c.type || ' ' || c.\"notnull\" || ' ' || c.pk FROM "
        "sqlite_master m, pragma_table_info(m.name) c WHERE m.type = 'table' ORDER BY 1"),
    QStringLiteral(
        "SELECT m.name || ' ' || k.\"from\" || ' ' || k.\"table\" || '.' || k.\"to\" FROM sqlite_master "
        "m, pragma_foreign_key_list(m.name) k WHERE m.type = 'table' ORDER BY 1"),
    QStringLiteral(
        "SELECT i.name || ' ' || i.\"unique\" || ' ' || (SELECT group_concat(c.name, ',') FROM (SELECT "
        "name FROM pragma_index_info(i.name) ORDER BY seqno) c) FROM sqlite_master m, "
        "pragma_index_list(m.name) i WHERE m.type = 'table' ORDER BY 1"),
    QStringLiteral("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'trigger' ORDER BY 1"),
};
// The PostgreSQL lines mirror the SQLite ones, reading from the catalog. is_nullable stands in for
// notnull, and pg_constraint gives the primary and foreign keys together. The fifth query adds the
// trigger functions' bodies, so an upgrade that left an old function body behind would not match a
// fresh store.
const QStringList PostgresSchema{
    QStringLiteral("SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || is_nullable FROM "
                   "information_schema.columns WHERE table_schema = current_schema() ORDER BY 1"),
    QStringLiteral("SELECT conrelid::regclass || ' ' || pg_get_constraintdef(oid) FROM pg_constraint WHERE "
                   "connamespace = current_schema()::regnamespace ORDER BY 1"),
    QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() ORDER BY 1"),
    QStringLiteral("SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1"),
    QStringLiteral("SELECT proname || ': ' || prosrc FROM pg_proc WHERE pronamespace = "
                   "current_schema()::regnamespace ORDER BY 1"),
};

// One line, "version writable_from". For example, "4 2" is a store at version 4 that stations of
// version 2 and newer may still write.
const QString VersionRow = QStringLiteral("SELECT version || ' ' || writable_from FROM ardenza_schema");

// Wraps plain SQL texts as Statements with no bound values, so runBy runs each one directly
// instead of preparing it.
QList<Statement> statementsOf(const QStringList& sql)
{
    QList<Statement> statements;
    for (const QString& text : sql)
        statements.append({text, {}});
    return statements;
}

// A store as an older version made it, in that version's own statements.
QStringList olderStore(const QString& version, StoreKind kind)
{
    // Version 1 takes its binary column type from the dialect, BLOB or BYTEA. Any other version
    // string gets version 3's store.
    if (version == QLatin1String("1"))
        return ardenza::testing::version1Store(kind == StoreKind::Sqlite ? QStringLiteral("BLOB")
                                                                         : QStringLiteral("BYTEA"));
    return ardenza::testing::version3Store(kind);
}

} // namespace

class TestSchemaSteps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void upgradedStore_hasAFreshStoresTables_data();
    void upgradedStore_hasAFreshStoresTables();
    void version3Store_upgraded_olderStationsWriteIt_data();
    void version3Store_upgraded_olderStationsWriteIt();
    void failingStep_leavesTheStoreAtTheVersionBefore_data();
    void failingStep_leavesTheStoreAtTheVersionBefore();

private:
    // An empty store of the kind, of its own name.
    StoreLocation emptyStore(StoreKind kind, const QString& name);
    // Runs the statements as another program would, on a connection of
    // its own; a failed one fails the test.
    bool runBy(const StoreLocation& store, const QList<Statement>& statements);
    // Runs the query and returns the first column of every row as text, in the query's order.
    QStringList column(const StoreLocation& store, const QString& sql);
    // Concatenates the kind's schema queries and ends with the version row, so a store at the
    // wrong version fails the comparison even when its tables match.
    QStringList schemaOf(const StoreLocation& store);
    void addKinds();

    // The server and folder are shared by every test. Distinct store names in emptyStore keep one
    // test's data rows apart from another's.
    ardenza::testing::PostgresServer server_;
    TestFolder folder_;
};

void TestSchemaSteps::initTestCase()
{
    // No PostgreSQL is no pass: make test installs it.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
}

void TestSchemaSteps::addKinds()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::newRow("SQLite") << StoreKind::Sqlite;
    QTest::newRow("PostgreSQL") << StoreKind::Postgresql;
}

// For SQLite only a path is made. For PostgreSQL a database is created, and a failure aborts the
// whole run, because no check in the test could go on without a store.
StoreLocation TestSchemaSteps::emptyStore(StoreKind kind, const QString& name)
{
    if (kind == StoreKind::Sqlite)
        return ardenza::testing::sqliteAt(folder_.path(name + QStringLiteral(".sqlite")));
    if (!server_.createDatabase(name))
        qFatal("%s", qPrintable(server_.error()));
    QString error;
    const std::optional<StoreLocation> location = StoreLocation::parse(server_.url(name), &error);
    if (!location)
        qFatal("%s", qPrintable(error));
    return *location;
}

bool TestSchemaSteps::runBy(const StoreLocation& store, const QList<Statement>& statements)
{
    // The connection lives in the inner scope so the QSqlDatabase and QSqlQuery objects are gone
    // before removeDatabase. Otherwise Qt warns that the connection is still in use.
    const QString name = QStringLiteral("by-hand");
    bool done = true;
    {
        QSqlDatabase db;
        if (store.kind == StoreKind::Sqlite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(store.path);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(server_.port());
            db.setUserName(QLatin1String(ardenza::testing::PostgresServer::User));
            db.setDatabaseName(store.database);
        }
        // done carries the first failure forward. Once it is false, the && short-circuit skips
        // running the failing statement again, and the loop stops after the warning.
        done = db.open();
        // Its own notices would land on standard error; the store's are quieted.
        if (done && store.kind == StoreKind::Postgresql)
            done = QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning"));
        for (const Statement& statement : statements) {
            QSqlQuery query(db);
            // PostgreSQL prepares no table definitions.
            if (statement.values.isEmpty()) {
                done = done && query.exec(statement.sql);
            } else {
                done = done && query.prepare(statement.sql);
                for (const QVariant& value : statement.values)
                    query.addBindValue(value);
                done = done && query.exec();
            }
            // The warning names the statement that failed and the driver's error, so the test log
            // shows which one broke.
            if (!done) {
                qWarning("%s: %s", qPrintable(statement.sql), qPrintable(query.lastError().text()));
                break;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QStringList TestSchemaSteps::column(const StoreLocation& store, const QString& sql)
{
    // SQLite reads go through the shared helper. PostgreSQL opens a "reader" connection for this
    // one query and removes it after the scope closes.
    if (store.kind == StoreKind::Sqlite)
        return ardenza::testing::OwnConnection(store.path).column(sql);
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("reader"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_.port());
        db.setUserName(QLatin1String(ardenza::testing::PostgresServer::User));
        db.setDatabaseName(store.database);
        QSqlQuery query(db);
        // qFatal rather than QVERIFY, because QVERIFY returns from the function and cannot be used
        // in one that returns a QStringList.
        if (!db.open() || !query.exec(sql))
            qFatal("%s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        while (query.next())
            values.append(query.value(0).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return values;
}

QStringList TestSchemaSteps::schemaOf(const StoreLocation& store)
{
    QStringList lines;
    for (const QString& sql : store.kind == StoreKind::Sqlite ? SqliteSchema : PostgresSchema)
        lines += column(store, sql);
    return lines + column(store, VersionRow);
}

void TestSchemaSteps::upgradedStore_hasAFreshStoresTables_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<QString>("from");
    // Each older version is paired with both kinds, giving four rows.
    for (const char* from : {"1", "3"}) {
        QTest::addRow("SQLite, version %s", from) << StoreKind::Sqlite << QString::fromLatin1(from);
        QTest::addRow("PostgreSQL, version %s", from) << StoreKind::Postgresql << QString::fromLatin1(from);
    }
}

void TestSchemaSteps::upgradedStore_hasAFreshStoresTables()
{
    QFETCH(StoreKind, kind);
    QFETCH(QString, from);
    // Names carry the version because the PostgreSQL server is shared across rows, for example
    // "tables1fresh" and "tables1upgraded".
    const QString name = QStringLiteral("tables%1").arg(from);
    const StoreLocation fresh = emptyStore(kind, name + QStringLiteral("fresh"));
    const StoreLocation upgraded = emptyStore(kind, name + QStringLiteral("upgraded"));
    QVERIFY(runBy(upgraded, statementsOf(olderStore(from, kind))));
    // Opening creates the fresh store and upgrades the older one. The scope closes each store
    // before schemaOf reads it.
    for (const StoreLocation& location : {fresh, upgraded}) {
        RecordStore store(location);
        StoreError error;
        QVERIFY2(store.open(&error), qPrintable(error.message));
    }
    const QStringList freshSchema = schemaOf(fresh);
    // Makes sure the schema queries actually returned lines; otherwise two empty lists would
    // compare equal.
    QVERIFY(freshSchema.size() > 40);
    QCOMPARE(schemaOf(upgraded), freshSchema);
}

void TestSchemaSteps::version3Store_upgraded_olderStationsWriteIt_data()
{
    addKinds();
}

void TestSchemaSteps::version3Store_upgraded_olderStationsWriteIt()
{
    QFETCH(StoreKind, kind);
    const StoreLocation location = emptyStore(kind, QStringLiteral("version3"));
    // Unit 1 twice under version 3's triggers: its second record a retest.
    ModuleRecord second = sampleRecord(2);
    // Giving record 2 unit 1's id makes it the same unit's second record.
    second.unitId = sampleRecord(1).unitId;
    QVERIFY(runBy(location, statementsOf(ardenza::testing::version3Store(kind)) +
                                QList<Statement>{ardenza::testing::insertionOfVersion3(sampleRecord(1)),
                                                 ardenza::testing::insertionOfVersion3(second),
                                                 ardenza::testing::insertionOfVersion3(sampleRecord(3))}));
    {
        RecordStore store(location);
        StoreError error;
        // Inserting through RecordStore takes the store up to version 4.
        QVERIFY2(store.insert(sampleRecord(4), &error), qPrintable(error.message));
    }
    // writable_from stays 2, so the older stations below may keep writing.
    QCOMPARE(column(location, VersionRow), QStringList{"4 2"});

    // Stations of versions 2 and 3 go on writing: unit 1 once more, unit 3
    // again, earlier than its first, which makes that first a retest.
    ModuleRecord third = sampleRecord(5);
    third.unitId = second.unitId;
    ModuleRecord early = sampleRecord(6);
    early.unitId = sampleRecord(3).unitId;
    // Starting 1000 ms before record 3 makes record 6 that unit's first record, so record 3
    // becomes a retest even though it was stored earlier.
    early.startedMs = sampleRecord(3).startedMs - 1000;
    QVERIFY(runBy(location, {ardenza::testing::insertionOfVersion3(third),
                             ardenza::testing::insertionOfVersion3(early)}));

    // Sorts the expected ids as text, matching the queries' ORDER BY record_id whatever order the
    // numbers are given in.
    const auto ids = [](std::initializer_list<int> numbers) {
        QStringList texts;
        for (const int n : numbers)
            texts.append(ardenza::testing::sampleId(n).toString(QUuid::WithoutBraces));
        texts.sort();
        return texts;
    };
    // Retests are 2 and 5, unit 1's later records, and 3, now later than 6. Repeats are every
    // record of those two units; record 4 is in neither list.
    QCOMPARE(column(location, QStringLiteral("SELECT record_id FROM ardenza_retests ORDER BY record_id")),
             ids({2, 5, 3}));
    QCOMPARE(column(location, QStringLiteral("SELECT record_id FROM ardenza_repeats ORDER BY record_id")),
             ids({1, 2, 5, 3, 6}));
    // Every row, including those version 3's statements wrote, has trial 0.
    QCOMPARE(column(location, QStringLiteral("SELECT DISTINCT trial FROM ardenza_records")),
             QStringList{"0"});
    RecordStore store(location);
    StoreError error;
    const std::optional<QList<ModuleRecord>> listed = store.list({}, &error);
    QVERIFY2(listed, qPrintable(error.message));
    QCOMPARE(listed->size(), 6);
    const std::optional<ModuleRecord> old = store.record(sampleRecord(1).id, &error);
    QVERIFY2(old, qPrintable(error.message));
    QCOMPARE(old->registers.size(), 0); // version 3's stations wrote them apart
    // The adapter driver written by version 3's statements still reads back unchanged.
    QCOMPARE(old->adapterDriver, sampleRecord(1).adapterDriver);
}

void TestSchemaSteps::failingStep_leavesTheStoreAtTheVersionBefore_data()
{
    addKinds();
}

void TestSchemaSteps::failingStep_leavesTheStoreAtTheVersionBefore()
{
    QFETCH(StoreKind, kind);
    const StoreLocation location = emptyStore(kind, QStringLiteral("stuck"));
    // A table of version 4's name, not of its making: the step to 4 fails
    // at its index, after the steps to 2 and 3 went through.
    QVERIFY(runBy(location,
                  statementsOf(olderStore(QStringLiteral("1"), kind) +
                               QStringList{QStringLiteral("CREATE TABLE ardenza_repeats (other INTEGER)")})));
    {
        RecordStore store(location);
        StoreError error;
        // The failure is Unavailable, not Refused.
        QVERIFY(!store.open(&error));
        QCOMPARE(error.failure, StoreFailure::Unavailable);
        // The reason is the driver's own text, which differs between SQLite and PostgreSQL.
        const QString reason = kind == StoreKind::Sqlite
                                   ? QStringLiteral("no such column: record_id")
                                   : QStringLiteral("ERROR: column \"record_id\" does not exist (42703)");
        QCOMPARE(error.message,
                 QStringLiteral("the records store %1 cannot be brought to schema version 4: %2; "
                                "it was left at version 3")
                     .arg(location.displayText(), reason));
    }
    // The steps to 2 and 3 were kept: the version row is "3 2". Version 3's retests table exists
    // and is empty, and the single record has a line_speed of 0.
    QCOMPARE(column(location, VersionRow), QStringList{"3 2"});
    QCOMPARE(column(location, QStringLiteral("SELECT count(*) FROM ardenza_retests")), QStringList{"0"});
    QCOMPARE(column(location, QStringLiteral("SELECT line_speed FROM ardenza_records")), QStringList{"0"});

    // Once the table is out of the way, the next opening takes the last step.
    QVERIFY(runBy(location, statementsOf({QStringLiteral("DROP TABLE ardenza_repeats")})));
    RecordStore store(location);
    StoreError error;
    // Inserting opens the store again, and this time the step to 4 goes through.
    QVERIFY2(store.insert(sampleRecord(1), &error), qPrintable(error.message));
    QCOMPARE(column(location, VersionRow), QStringList{"4 2"});
}

QTEST_GUILESS_MAIN(TestSchemaSteps)
#include "test_schema_steps.moc"
