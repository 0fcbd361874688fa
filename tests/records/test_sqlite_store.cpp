/*
 * Tests RecordStore on SQLite files: records round-trip, duplicate ids and hostile texts are
 * handled, a first use lays out the expected tables, and every kind of bad file is refused and
 * left byte for byte as it was. Each test works in a fresh TestFolder, acts through RecordStore,
 * and checks the outcome either through RecordStore's readers or with raw SQL on an OwnConnection.
 * Several tests call insert without open, relying on insert to open the store itself. The last
 * three tests edit the schema row by hand to show how a version 4 program behaves beside stores
 * that newer or older programs shaped.
 */
#include "support/RecordSamples.h"
#include "support/SchemaVersion1.h"
#include "support/SchemaVersion2.h"
#include "support/SqliteConnection.h"
#include "support/TestFolder.h"

#include "records/store/RecordSchema.h"
#include "records/store/RecordStore.h"
#include "records/store/SqlDialect.h"

#include <QSqlQuery>

#include <QTest>

#include <dlfcn.h>
#include <sys/stat.h>

using namespace ardenza::records;
using ardenza::testing::OwnConnection;
using ardenza::testing::sqliteAt;
using ardenza::testing::TestFolder;

class TestSqliteStore : public QObject {
    Q_OBJECT
private slots:
    void insert_anyRecord_readsBackEveryField_data();
    void insert_anyRecord_readsBackEveryField();
    void insert_sameIdTwice_storedOnce();
    void insert_textsWithQuotesAndScript_keptVerbatim_data();
    void insert_textsWithQuotesAndScript_keptVerbatim();
    void firstUse_makesTablesIndexesAndWalLog();
    void firstUse_folderOnlyMadeWhenOurs();
    void open_loadsNoPostgresClient();
    void open_notADatabase_refusedAndFileUnchanged_data();
    void open_notADatabase_refusedAndFileUnchanged();
    void open_newerSchema_refusedAndFileUnchanged();
    void open_version1_migratedInPlace();
    void open_notARegularFile_refused_data();
    void open_notARegularFile_refused();
    void remove_takesRecordAndRegisters();
    void none_keepsNothing();
    void readers_takeColumnsByName();
    void newerSchema_writtenWhereItsOldestWriterAllows();
    void newerSchema_raisedBetweenRecords_refusesTheNext();
    void storeOfAnOlderProgram_keepsItsOldestWriter();
};

void TestSqliteStore::insert_anyRecord_readsBackEveryField_data()
{
    QTest::addColumn<ModuleRecord>("record");
    // Record 7 has every field set, so every column is exercised.
    QTest::newRow("apply, every field") << ardenza::testing::sampleRecord(7);

    ModuleRecord set = ardenza::testing::sampleRecord(2);
    // Clears every optional text and keeps three overrides, one with a quote and a semicolon.
    // Registers are cut to the first three.
    set.profilePath.clear();
    set.profileSha256.clear();
    set.profileBytes.clear();
    set.adapterVendorId.clear();
    set.adapterProductId.clear();
    set.adapterSerial.clear();
    set.byPath.clear();
    set.unitId.clear();
    set.overrides = {QStringLiteral("power=+7dBm Narrow"), QStringLiteral("tx-channel=3"),
                     QStringLiteral("a\"b;c")};
    set.registers.resize(3);
    QTest::newRow("set, no profile, adapter or unit") << set;

    ModuleRecord interrupted = ardenza::testing::sampleRecord(3);
    interrupted.registers.clear();
    interrupted.overrides.clear();
    // Start at the epoch and a sub-millisecond duration, as for a run stopped before any register.
    interrupted.startedMs = 0;
    interrupted.durationMs = 0.1;
    QTest::newRow("no registers reached") << interrupted;

    ModuleRecord extremes = ardenza::testing::sampleRecord(5);
    extremes.startedMs = Q_INT64_C(253402300799999); // 9999-12-31T23:59:59.999Z
    // One day plus a quarter of a millisecond, to show the stored duration keeps its fraction.
    extremes.durationMs = 86400000.25;
    extremes.exitCode = 74;
    // Address and before value both at the top of a byte.
    extremes.registers = {{.name = QStringLiteral("data-rate"),
                           .address = 0xFF,
                           .expected = 0,
                           .before = 255,
                           .after = 0,
                           .attempts = 3,
                           .result = QStringLiteral("verify-differs")}};
    QTest::newRow("extremes") << extremes;
}

void TestSqliteStore::insert_anyRecord_readsBackEveryField()
{
    QFETCH(ModuleRecord, record);
    const TestFolder folder;
    {
        RecordStore store(sqliteAt(folder.path("records.sqlite")));
        StoreError error;
        QVERIFY2(store.insert(record, &error), qPrintable(error.message));
    }
    RecordStore store(sqliteAt(folder.path("records.sqlite"))); // a fresh connection
    StoreError error;
    const std::optional<ModuleRecord> read = store.record(record.id, &error);
    QVERIFY2(read, qPrintable(error.message));
    ardenza::testing::compareRecords(*read, record);
    // compareRecords reports through QCOMPARE, which returns only from compareRecords itself, so
    // the test checks for failure here before going on.
    if (QTest::currentTestFailed())
        return;
    const std::optional<QList<ModuleRecord>> listed = store.list({}, &error);
    QVERIFY2(listed, qPrintable(error.message));
    QCOMPARE(listed->size(), 1);
    // list returns records without their registers, so the expected copy drops them too.
    ModuleRecord withoutRegisters = record;
    withoutRegisters.registers.clear();
    ardenza::testing::compareRecords(listed->first(), withoutRegisters);
}

void TestSqliteStore::insert_sameIdTwice_storedOnce()
{
    const TestFolder folder;
    RecordStore store(sqliteAt(folder.path("records.sqlite")));
    const ModuleRecord first = ardenza::testing::sampleRecord(1);
    ModuleRecord again = first;
    again.message = QStringLiteral("sent again");
    // The repeat differs in message and has one register fewer.
    again.registers.removeLast();
    StoreError error;
    QVERIFY2(store.insert(first, &error), qPrintable(error.message));
    QVERIFY2(store.insert(again, &error), qPrintable(error.message));
    QVERIFY2(store.insert(first, &error), qPrintable(error.message));
    const QList<ModuleRecord> stored = ardenza::testing::everyRecord(store);
    QCOMPARE(stored.size(), 1);
    ardenza::testing::compareRecords(stored.first(), first);
    OwnConnection own(folder.path("records.sqlite"));
    // 13 is record 1's register count. The later inserts neither replaced the first one's
    // registers (that would give 12) nor added more.
    QCOMPARE(own.column(QStringLiteral("SELECT count(*) FROM ardenza_registers")), QStringList{"13"});
}

void TestSqliteStore::insert_textsWithQuotesAndScript_keptVerbatim_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"7\" `x`");
    QTest::newRow("statement") << QStringLiteral("u1'; DROP TABLE ardenza_records; --");
    QTest::newRow("semicolons") << QStringLiteral(";;a;b;");
    QTest::newRow("or true") << QStringLiteral("' OR '1'='1");
    QTest::newRow("script") << QStringLiteral("<script>alert('x')</script>");
    QTest::newRow("non-ASCII") << QStringLiteral("Größe ÄÖÜ ß 日本語 ✓ 𝄞");
    QTest::newRow("percent and backslash") << QStringLiteral("50%_\\n\\0");
}

void TestSqliteStore::insert_textsWithQuotesAndScript_keptVerbatim()
{
    QFETCH(QString, text);
    const TestFolder folder;
    RecordStore store(sqliteAt(folder.path("records.sqlite")));
    ModuleRecord record = ardenza::testing::sampleRecord(4);
    record.unitId = text;
    record.station = text;
    record.operatorName = text;
    record.message = text;
    StoreError error;
    // A second record gives the filters something to leave out.
    QVERIFY2(store.insert(ardenza::testing::sampleRecord(5), &error), qPrintable(error.message));
    QVERIFY2(store.insert(record, &error), qPrintable(error.message));

    const std::optional<QList<ModuleRecord>> byUnit = store.list({.unitId = text}, &error);
    QVERIFY2(byUnit, qPrintable(error.message));
    QCOMPARE(byUnit->size(), 1);
    QCOMPARE(byUnit->first().unitId, text);
    QCOMPARE(byUnit->first().operatorName, text);
    QCOMPARE(byUnit->first().message, text);
    const std::optional<QList<ModuleRecord>> byStation = store.list({.station = text}, &error);
    QVERIFY2(byStation, qPrintable(error.message));
    QCOMPARE(byStation->size(), 1);
    QCOMPARE(byStation->first().station, text);
    // Two records and an intact table show the text was stored as data and never run as SQL.
    QCOMPARE(ardenza::testing::everyRecord(store).size(), 2); // and nothing else happened
}

void TestSqliteStore::firstUse_makesTablesIndexesAndWalLog()
{
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    {
        RecordStore store(sqliteAt(path));
        StoreError error;
        QVERIFY2(store.open(&error), qPrintable(error.message));
    }
    // Bytes 18 and 19 of the header are 2 in WAL mode.
    const QByteArray header = TestFolder::bytes(path).first(20);
    QCOMPARE(int(header.at(18)), 2);
    QCOMPARE(int(header.at(19)), 2);
    OwnConnection own(path);
    // A first use writes version 4, writable by stations of version 2 and newer.
    QCOMPARE(own.column(QStringLiteral("SELECT version || ' ' || writable_from FROM ardenza_schema")),
             QStringList{"4 2"});
    // sql IS NOT NULL leaves out SQLite's automatic indexes for keys, so only the store's own
    // indexes are listed.
    QCOMPARE(
        own.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                  "ORDER BY name")),
        (QStringList{"ardenza_records_run", "ardenza_records_started", "ardenza_records_station",
                     "ardenza_records_unit", "ardenza_repeats_record", "ardenza_repeats_started",
                     "ardenza_retests_record", "ardenza_retests_started"}));
    QCOMPARE(own.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
             (QStringList{"ardenza_records", "ardenza_registers", "ardenza_repeats", "ardenza_retests",
                          "ardenza_schema", "ardenza_voids"}));
    QCOMPARE(
        own.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name")),
        (QStringList{"ardenza_retests_on_delete", "ardenza_retests_on_insert", "ardenza_retests_on_void"}));
}

// libpq and the TLS and Kerberos libraries it brings were most of a
// program's start; a station that keeps its records in SQLite needs none.
void TestSqliteStore::open_loadsNoPostgresClient()
{
    const TestFolder folder;
    RecordStore store(sqliteAt(folder.path("records.sqlite")));
    StoreError error;
    QVERIFY2(store.open(&error), qPrintable(error.message));
    // With RTLD_NOLOAD, dlopen returns null unless the library is already loaded, so null shows
    // that opening the SQLite store did not pull in the PostgreSQL client.
    QVERIFY(!::dlopen(qPrintable(dialectOf(StoreKind::Postgresql).clientLibrary), RTLD_LAZY | RTLD_NOLOAD));
}

void TestSqliteStore::firstUse_folderOnlyMadeWhenOurs()
{
    const TestFolder folder;
    // The folder "typo" does not exist. Without makeFolder the store does not create it, so the
    // insert fails as Unavailable and the folder stays empty.
    StoreLocation given = sqliteAt(folder.path("typo/records.sqlite"));
    RecordStore store(given);
    StoreError error;
    QVERIFY(!store.insert(ardenza::testing::sampleRecord(1), &error));
    QCOMPARE(error.failure, StoreFailure::Unavailable);
    QVERIFY2(error.message.startsWith("the records store sqlite:" + given.path + " cannot be opened: "),
             qPrintable(error.message));
    QCOMPARE(folder.entries(), QStringList());

    StoreLocation ours = sqliteAt(folder.path("state/ardenza-config/spool.sqlite"));
    // With makeFolder set, the missing "state/ardenza-config" folders are created and the file is
    // made.
    ours.makeFolder = true;
    RecordStore spool(ours);
    QVERIFY2(spool.insert(ardenza::testing::sampleRecord(1), &error), qPrintable(error.message));
    QVERIFY(QFileInfo(ours.path).isFile());
}

void TestSqliteStore::open_notADatabase_refusedAndFileUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << QByteArray("para_00=1\r\n").repeated(300);
    QTest::newRow("zeros") << QByteArray(8192, '\0');
    // SQLite's 16-byte magic string followed by filler, so the start alone looks like a database.
    QTest::newRow("SQLite header, then nothing")
        << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\x07');
}

void TestSqliteStore::open_notADatabase_refusedAndFileUnchanged()
{
    QFETCH(QByteArray, bytes);
    const TestFolder folder;
    const QString path = folder.write("records.sqlite", bytes);
    RecordStore store(sqliteAt(path));
    StoreError error;
    QVERIFY(!store.open(&error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    const QString start = "the records store sqlite:" + path + " is not a SQLite database (";
    QVERIFY2(error.message.startsWith(start) && error.message.endsWith("); it was left as it is"),
             qPrintable(error.message));
    // After a refused open, insert is refused the same way instead of writing into the file.
    QVERIFY(!store.insert(ardenza::testing::sampleRecord(1), &error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(TestFolder::bytes(path), bytes);
    // The listing also shows that no journal or WAL file was left beside it.
    QCOMPARE(folder.entries(), QStringList{"records.sqlite"});
}

void TestSqliteStore::open_newerSchema_refusedAndFileUnchanged()
{
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    {
        OwnConnection own(path);
        // A schema table with no writable_from column. The message below shows that version 5
        // itself is then taken as the oldest writer.
        own.column(
            QStringLiteral("CREATE TABLE ardenza_schema (id INTEGER PRIMARY KEY, version INTEGER NOT NULL)"));
        own.column(QStringLiteral("INSERT INTO ardenza_schema VALUES (1, 5)"));
        own.column(
            QStringLiteral("CREATE TABLE ardenza_records (id TEXT PRIMARY KEY, shape_of_tomorrow BLOB)"));
    }
    const QByteArray before = TestFolder::bytes(path);
    RecordStore store(sqliteAt(path));
    StoreError error;
    QVERIFY(!store.open(&error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(error.message,
             "the records store sqlite:" + path +
                 " has schema version 5, which version 5 or newer may write, and this program writes "
                 "version 4; it was left as it is (a newer ardenza-config writes it)");
    // Both writing and reading are refused, not only opening.
    QVERIFY(!store.insert(ardenza::testing::sampleRecord(1), &error));
    QVERIFY(!store.list({}, &error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(TestFolder::bytes(path), before);
    QCOMPARE(folder.entries(), QStringList{"records.sqlite"});
}

void TestSqliteStore::open_version1_migratedInPlace()
{
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    {
        OwnConnection own(path);
        for (const QString& statement : ardenza::testing::version1Store(QStringLiteral("BLOB")))
            own.column(statement);
    }
    {
        RecordStore store(sqliteAt(path));
        // The first open migrates the file. The second, below, opens the already migrated file and
        // must find the same records.
        ardenza::testing::checkMigratedStore(store);
        if (QTest::currentTestFailed())
            return;
    }
    RecordStore again(sqliteAt(path)); // opens as it is now
    ardenza::testing::checkMigratedStore(again);
    OwnConnection own(path);
    QCOMPARE(own.column(QStringLiteral("SELECT version || ' ' || writable_from FROM ardenza_schema")),
             QStringList{"4 2"});
    // Migration gives the two version 1 records line speeds of 0 and 31250, in start order.
    QCOMPARE(own.column(QStringLiteral("SELECT line_speed FROM ardenza_records ORDER BY started_ms")),
             (QStringList{"0", "31250"}));
}

void TestSqliteStore::open_notARegularFile_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO") << "fifo"; // SQLite would wait on it for ever
}

void TestSqliteStore::open_notARegularFile_refused()
{
    QFETCH(QString, kind);
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    // Puts a directory or a FIFO where the file should be.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    RecordStore store(sqliteAt(path));
    StoreError error;
    QVERIFY(!store.insert(ardenza::testing::sampleRecord(1), &error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(error.message,
             "the records store sqlite:" + path + " is not a regular file; it was left as it is");
    // System and Hidden are included so that a FIFO or a dot-file the store might leave would show
    // up in the listing.
    QCOMPARE(QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                             QDir::NoDotAndDotDot),
             QStringList{"records.sqlite"});
}

void TestSqliteStore::remove_takesRecordAndRegisters()
{
    const TestFolder folder;
    RecordStore store(sqliteAt(folder.path("records.sqlite")));
    StoreError error;
    for (int n : {1, 2, 3})
        QVERIFY2(store.insert(ardenza::testing::sampleRecord(n), &error), qPrintable(error.message));
    QVERIFY2(store.remove(ardenza::testing::sampleId(2), &error), qPrintable(error.message));
    QVERIFY2(store.remove(ardenza::testing::sampleId(9), &error),
             qPrintable(error.message)); // none: still true
    const QList<ModuleRecord> left = ardenza::testing::everyRecord(store);
    QCOMPARE(left.size(), 2);
    // everyRecord is expected to return records 1 and 3 in that order.
    QCOMPARE(left[0], ardenza::testing::sampleRecord(1));
    QCOMPARE(left[1], ardenza::testing::sampleRecord(3));
    OwnConnection own(folder.path("records.sqlite"));
    // Two remaining records of 13 registers each: removing record 2 also took its 13 registers.
    QCOMPARE(own.column(QStringLiteral("SELECT count(*) FROM ardenza_registers")), QStringList{"26"});
}

void TestSqliteStore::none_keepsNothing()
{
    QString parseError;
    // Parsing "none" is taken to succeed; its location accepts no records and refuses with
    // Refused.
    RecordStore store(*StoreLocation::parse(QStringLiteral("none"), &parseError));
    StoreError error;
    QVERIFY(!store.insert(ardenza::testing::sampleRecord(1), &error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(error.message, QStringLiteral("the records store none keeps no records"));
}

void TestSqliteStore::readers_takeColumnsByName()
{
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    const ModuleRecord record = ardenza::testing::sampleRecord(7);
    {
        RecordStore store(sqliteAt(path));
        StoreError error;
        QVERIFY2(store.insert(record, &error), qPrintable(error.message));
    }
    // The columns the other way round, as no statement of the store has them.
    QStringList recordColumns = schema::recordColumns(QStringLiteral("r")).split(QStringLiteral(", "));
    // Reversing the column lists means a reader that went by position would fill the wrong fields.
    std::reverse(recordColumns.begin(), recordColumns.end());
    QStringList registerColumns = schema::registerColumns().split(QStringLiteral(", "));
    std::reverse(registerColumns.begin(), registerColumns.end());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("by-name"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT %1 FROM ardenza_records r").arg(recordColumns.join(u','))));
        QVERIFY(query.next());
        schema::RecordReader records;
        ModuleRecord read = records.read(query);
        QVERIFY(query.exec(QStringLiteral("SELECT %1 FROM ardenza_registers ORDER BY position")
                               .arg(registerColumns.join(u','))));
        schema::RegisterReader registers;
        while (query.next())
            read.registers.append(registers.read(query));
        ardenza::testing::compareRecords(read, record);
    }
    // The connection is closed and the handle dropped before removeDatabase, so Qt does not warn
    // that it is still in use.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("by-name"));
}

// A store that the next version of the tables made: a column of its own
// with a default, and the version it says older programs may still write.
void raiseTo5(const QString& path, int writableFrom)
{
    OwnConnection own(path);
    // The default of 20 is what rows that do not name the column get.
    own.column(QStringLiteral("ALTER TABLE ardenza_records ADD COLUMN fixture_temperature REAL DEFAULT 20"));
    // Sets the version to 5 and sets which versions may still write it.
    own.column(QStringLiteral("UPDATE ardenza_schema SET version = 5, writable_from = %1").arg(writableFrom));
}

void TestSqliteStore::newerSchema_writtenWhereItsOldestWriterAllows()
{
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    {
        RecordStore store(sqliteAt(path));
        StoreError error;
        QVERIFY2(store.insert(ardenza::testing::sampleRecord(1), &error), qPrintable(error.message));
    }
    // writable_from 4 lets this version 4 program keep writing the newer store.
    raiseTo5(path, 4);
    RecordStore store(sqliteAt(path));
    StoreError error;
    QVERIFY2(store.insert(ardenza::testing::sampleRecord(2), &error), qPrintable(error.message));
    const auto listed = store.list({}, &error);
    QVERIFY2(listed, qPrintable(error.message));
    QCOMPARE(listed->size(), 2);
    store.close();
    OwnConnection own(path);
    QCOMPARE(own.column(QStringLiteral("SELECT version || ' ' || writable_from FROM ardenza_schema")),
             QStringList{"5 4"});
    // Both rows hold 20: the one written before the column existed and the one this program wrote
    // without knowing of it.
    QCOMPARE(own.column(QStringLiteral("SELECT fixture_temperature FROM ardenza_records")),
             (QStringList{"20", "20"}));
}

void TestSqliteStore::newerSchema_raisedBetweenRecords_refusesTheNext()
{
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    RecordStore store(sqliteAt(path));
    StoreError error;
    QVERIFY2(store.insert(ardenza::testing::sampleRecord(1), &error), qPrintable(error.message));
    // The schema is raised while this store's connection stays open. writable_from 4 still lets
    // the next insert through.
    raiseTo5(path, 4);
    QVERIFY2(store.insert(ardenza::testing::sampleRecord(2), &error), qPrintable(error.message));
    // The open connection, whose last look at the version allowed it.
    {
        OwnConnection own(path);
        own.column(QStringLiteral("UPDATE ardenza_schema SET writable_from = 5"));
    }
    // The insert is refused even on the open connection, so the store checks the version again
    // before writing.
    QVERIFY(!store.insert(ardenza::testing::sampleRecord(3), &error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(error.message, "the records store sqlite:" + path +
                                " has schema version 5, which version 5 or newer may write, and this program "
                                "writes version 4; it was left as it is (a newer ardenza-config writes it)");
    store.close();
    OwnConnection own(path);
    // Two records with 26 registers show the refused insert wrote nothing.
    QCOMPARE(own.column(QStringLiteral("SELECT count(*) FROM ardenza_records")), QStringList{"2"});
    QCOMPARE(own.column(QStringLiteral("SELECT count(*) FROM ardenza_registers")), QStringList{"26"});
}

void TestSqliteStore::storeOfAnOlderProgram_keepsItsOldestWriter()
{
    // Tables of version 2 as a program that kept no oldest writer made them.
    const TestFolder folder;
    const QString path = folder.path("records.sqlite");
    {
        RecordStore store(sqliteAt(path));
        StoreError error;
        QVERIFY2(store.open(&error), qPrintable(error.message));
    }
    {
        OwnConnection own(path);
        // Removes writable_from, then the helper's statements take the tables back to version 2.
        own.column(QStringLiteral("ALTER TABLE ardenza_schema DROP COLUMN writable_from"));
        for (const QString& statement : ardenza::testing::downgradeToVersion2(dialectOf(StoreKind::Sqlite)))
            own.column(statement);
    }
    RecordStore store(sqliteAt(path));
    StoreError error;
    // The insert upgrades the store to version 4 and adds writable_from back as 2. The retests
    // table it brings starts empty.
    QVERIFY2(store.insert(ardenza::testing::sampleRecord(1), &error), qPrintable(error.message));
    store.close();
    OwnConnection own(path);
    QCOMPARE(own.column(QStringLiteral("SELECT version || ' ' || writable_from FROM ardenza_schema")),
             QStringList{"4 2"});
    QCOMPARE(own.column(QStringLiteral("SELECT count(*) FROM ardenza_retests")), QStringList{"0"});
}

QTEST_GUILESS_MAIN(TestSqliteStore)
#include "test_sqlite_store.moc"
