#include "QuerySamples.h"
#include "support/PostgresServer.h"
#include "support/QueryPlan.h"
#include "support/SchemaVersion1.h"
#include "support/SqliteConnection.h"
#include "support/TestFolder.h"

#include "records/spool/RecordKeeper.h"
#include "records/spool/RecordsWriter.h"
#include "records/store/SqlDialect.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QTest>

#include <dlfcn.h>

using namespace ardenza::records;
using ardenza::testing::everyRecord;
using ardenza::testing::sampleRecord;
using ardenza::testing::TestFolder;

namespace {

StoreLocation location(const QString& url)
{
    QString error;
    const std::optional<StoreLocation> parsed = StoreLocation::parse(url, &error);
    if (!parsed)
        qFatal("%s", qPrintable(error));
    return *parsed;
}

QList<ModuleRecord> samples(int first, int last)
{
    QList<ModuleRecord> records;
    for (int n = first; n <= last; ++n)
        records.append(sampleRecord(n));
    return records;
}

} // namespace

class TestPostgresStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void open_clientLibraryIsTheDrivers(); // first: no store opened before it
    void insert_records_readBackWholeAndOnce();
    void serverStopped_recordsSpooled_forwardedExactlyOnceWhenBack();
    void twoWriterProcesses_onAnEmptyDatabase_everyRecordOnce();
    void password_maskedInEveryShownForm();
    void version1Store_migratedInPlace();
    void upgradedStore_olderStationWritesWhileAllowed();
    void plans_filteredQueries_useTheIndexes_data();
    void plans_filteredQueries_useTheIndexes();
    void idsStartingWith_prefix_takenLiterally_data();
    void idsStartingWith_prefix_takenLiterally();

private:
    QString freshDatabase(const QString& name);
    // A database of the query records, made once.
    RecordStore& queryStore();

    ardenza::testing::PostgresServer server_;
    TestFolder folder_;
    std::unique_ptr<RecordStore> queryStore_;
};

void TestPostgresStore::initTestCase()
{
    // No PostgreSQL is no pass: make test installs it.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
}

QString TestPostgresStore::freshDatabase(const QString& name)
{
    if (!server_.createDatabase(name))
        qFatal("%s", qPrintable(server_.error()));
    return server_.url(name);
}

RecordStore& TestPostgresStore::queryStore()
{
    if (!queryStore_) {
        queryStore_ = std::make_unique<RecordStore>(location(freshDatabase(QStringLiteral("queries"))));
        StoreError error;
        for (const ModuleRecord& record : ardenza::testing::queryRecords())
            if (!queryStore_->insert(record, &error))
                qFatal("%s", qPrintable(error.message));
    }
    return *queryStore_;
}

// The server's notices are hooked in the libpq that the driver loaded, by
// the name the dialect gives it: a wrong name would let them through.
void TestPostgresStore::open_clientLibraryIsTheDrivers()
{
    const QString library = dialectOf(StoreKind::Postgresql).clientLibrary;
    QVERIFY(!::dlopen(qPrintable(library), RTLD_LAZY | RTLD_NOLOAD)); // the program does not link it
    RecordStore store(location(freshDatabase(QStringLiteral("client"))));
    StoreError error;
    QVERIFY2(store.open(&error), qPrintable(error.message));
    void* loaded = ::dlopen(qPrintable(library), RTLD_LAZY | RTLD_NOLOAD);
    QVERIFY(loaded);
    QVERIFY(::dlsym(loaded, "PQsetNoticeProcessor"));
    ::dlclose(loaded);
}

void TestPostgresStore::insert_records_readBackWholeAndOnce()
{
    RecordStore store(location(freshDatabase(QStringLiteral("whole"))));
    QList<ModuleRecord> records = samples(0, 3);
    records[1].unitId = QStringLiteral("u1'; DROP TABLE ardenza_records; --");
    records[1].station = QStringLiteral("<script>alert('Größe 日本')</script>");
    records[2].profilePath.clear();
    records[2].profileSha256.clear();
    records[2].profileBytes.clear();
    records[2].unitId.clear();
    records[3].registers.clear();
    StoreError error;
    for (const ModuleRecord& record : records)
        QVERIFY2(store.insert(record, &error), qPrintable(error.message));
    QVERIFY2(store.insert(records[0], &error), qPrintable(error.message)); // sent twice
    const QList<ModuleRecord> stored = everyRecord(store);
    QCOMPARE(stored.size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        ardenza::testing::compareRecords(stored[i], records[i]);
        if (QTest::currentTestFailed())
            return;
    }
    const std::optional<QList<ModuleRecord>> byUnit = store.list({.unitId = records[1].unitId}, &error);
    QVERIFY2(byUnit, qPrintable(error.message));
    QCOMPARE(byUnit->size(), 1);
    QCOMPARE(byUnit->first().station, records[1].station);
}

void TestPostgresStore::serverStopped_recordsSpooled_forwardedExactlyOnceWhenBack()
{
    const QString url = freshDatabase(QStringLiteral("outage"));
    const QString spool = folder_.path("outage-spool.sqlite");
    // Nothing on stderr in the middle of a loop's lines: no statement is
    // freed by the driver after its server has gone.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    {
        RecordsWriter writer(location(url), ardenza::testing::sqliteAt(spool));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(writer.write(sampleRecord(n)).result().place, RecordPlace::Store);
        QVERIFY2(server_.stop(), qPrintable(server_.error()));
        for (int n = 5; n <= 8; ++n) {
            const KeepOutcome outcome = writer.write(sampleRecord(n)).result();
            QCOMPARE(outcome.place, RecordPlace::Spool);
            QVERIFY2(outcome.message.contains(" until it can be forwarded: the records store " + url +
                                              " cannot be opened: "),
                     qPrintable(outcome.message));
        }
        QVERIFY2(server_.start(), qPrintable(server_.error()));
        QCOMPARE(writer.write(sampleRecord(9)).result().place, RecordPlace::Store);
        const ForwardReport report = writer.forwardSpool().result();
        QVERIFY2(report.problem.isEmpty(), qPrintable(report.problem));
        QCOMPARE(report.forwarded, 4);
        QCOMPARE(report.remaining, 0);
        QCOMPARE(writer.forwardSpool().result().forwarded, 0);
    }
    RecordStore store(location(url));
    QCOMPARE(everyRecord(store), samples(1, 9));
    RecordStore spooled(ardenza::testing::sqliteAt(spool));
    QCOMPARE(everyRecord(spooled), QList<ModuleRecord>());
}

void TestPostgresStore::twoWriterProcesses_onAnEmptyDatabase_everyRecordOnce()
{
    // Both make the tables on first use, at the same moment.
    const QString url = freshDatabase(QStringLiteral("two_stations"));
    constexpr int Count = 40;
    std::array<QProcess, 2> writers;
    for (int station = 0; station < 2; ++station)
        writers[std::size_t(station)].start(QStringLiteral(RECORD_WRITER),
                                            {url,
                                             folder_.path(QStringLiteral("two-spool-%1.sqlite").arg(station)),
                                             QStringLiteral("line-%1").arg(station + 1),
                                             QString::number(station * 100), QString::number(Count)});
    for (QProcess& writer : writers) {
        QVERIFY(writer.waitForFinished(120000));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 writer.readAllStandardError().constData());
        QCOMPARE(writer.readAllStandardError(), QByteArray()); // nothing was spooled
    }
    RecordStore store(location(url));
    const QList<ModuleRecord> stored = everyRecord(store);
    QList<ModuleRecord> expected;
    for (int station = 0; station < 2; ++station)
        for (int n = station * 100; n < station * 100 + Count; ++n) {
            ModuleRecord record = sampleRecord(n);
            record.station = QStringLiteral("line-%1").arg(station + 1);
            expected.append(record);
        }
    const auto byStart = [](const ModuleRecord& a, const ModuleRecord& b) {
        return a.startedMs < b.startedMs;
    };
    std::sort(expected.begin(), expected.end(), byStart);
    QCOMPARE(stored.size(), expected.size());
    QCOMPARE(stored, expected);
    QVERIFY(!QFileInfo::exists(folder_.path("two-spool-0.sqlite")));
    QVERIFY(!QFileInfo::exists(folder_.path("two-spool-1.sqlite")));
}

void TestPostgresStore::password_maskedInEveryShownForm()
{
    const QString secret = QStringLiteral("s3cr3t-Pa55");
    const QString masked = QStringLiteral("postgresql://%1:***@127.0.0.1:%2/")
                               .arg(QLatin1String(ardenza::testing::PostgresServer::User))
                               .arg(server_.port());
    const QString withPassword = QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/")
                                     .arg(QLatin1String(ardenza::testing::PostgresServer::User), secret)
                                     .arg(server_.port());
    freshDatabase(QStringLiteral("masked"));
    QStringList shown;

    const StoreLocation good = location(withPassword + QStringLiteral("masked"));
    QCOMPARE(good.password, secret);
    shown << good.displayText();
    QCOMPARE(good.displayText(), masked + QStringLiteral("masked"));
    RecordStore store(good); // the server trusts its user: the password is passed on and not needed
    StoreError error;
    QVERIFY2(store.insert(sampleRecord(1), &error), qPrintable(error.message));

    // A database the server does not have: a login it refuses.
    RecordStore missing(location(withPassword + QStringLiteral("missing")));
    QVERIFY(!missing.open(&error));
    shown << error.message;
    QCOMPARE(error.failure, StoreFailure::Refused);
    QVERIFY2(error.message.startsWith("the records store " + masked + "missing refuses this login: "),
             qPrintable(error.message));

    RecordKeeper keeper(location(withPassword + QStringLiteral("missing")),
                        ardenza::testing::sqliteAt(folder_.path("masked-spool.sqlite")));
    const KeepOutcome outcome = keeper.keep(sampleRecord(2));
    QCOMPARE(outcome.place, RecordPlace::Spool);
    shown << outcome.message;

    QString parseError;
    QVERIFY(!StoreLocation::parse(withPassword + QStringLiteral("a/b"), &parseError));
    shown << parseError;
    QVERIFY(!StoreLocation::parse(withPassword + QStringLiteral("records?sslmode=maybe"), &parseError));
    shown << parseError;

    for (const QString& text : shown) {
        QVERIFY2(!text.contains(secret), qPrintable(text));
        QVERIFY2(text.contains(masked), qPrintable(text));
    }
}

void TestPostgresStore::version1Store_migratedInPlace()
{
    const QString url = freshDatabase(QStringLiteral("version1"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("version1"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_.port());
        db.setUserName(QLatin1String(ardenza::testing::PostgresServer::User));
        db.setDatabaseName(QStringLiteral("version1"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        for (const QString& statement : ardenza::testing::version1Store(QStringLiteral("BYTEA"))) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version1"));
    {
        RecordStore store(location(url));
        ardenza::testing::checkMigratedStore(store);
        if (QTest::currentTestFailed())
            return;
    }
    RecordStore again(location(url));
    ardenza::testing::checkMigratedStore(again);
}

// Statements run on the database as another program would.
bool runOn(int port, const QString& database, const QStringList& statements)
{
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("by-hand"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(QLatin1String(ardenza::testing::PostgresServer::User));
        db.setDatabaseName(database);
        done = db.open();
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (done && !query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                done = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("by-hand"));
    return done;
}

void TestPostgresStore::upgradedStore_olderStationWritesWhileAllowed()
{
    const QString url = freshDatabase(QStringLiteral("upgrades"));
    const TestFolder folder;
    // The older station, running all along on one connection.
    RecordKeeper older(location(url), ardenza::testing::sqliteAt(folder.path("spool.sqlite")));
    QCOMPARE(older.keep(sampleRecord(1)).place, RecordPlace::Store);

    // A newer station's tables: a column of its own with a default, and
    // this version named as the oldest that may still write them.
    QVERIFY(
        runOn(server_.port(), QStringLiteral("upgrades"),
              {QStringLiteral("ALTER TABLE ardenza_records ADD COLUMN fixture_temperature REAL DEFAULT 20"),
               QStringLiteral("UPDATE ardenza_schema SET version = 5, writable_from = 4")}));
    QCOMPARE(older.keep(sampleRecord(2)).place, RecordPlace::Store);
    RecordStore started(location(url)); // one that starts now
    StoreError error;
    QVERIFY2(started.insert(sampleRecord(3), &error), qPrintable(error.message));
    started.close();

    // Then one that older programs may no longer write.
    QVERIFY(runOn(server_.port(), QStringLiteral("upgrades"),
                  {QStringLiteral("UPDATE ardenza_schema SET writable_from = 5")}));
    const QString refused =
        url + QStringLiteral(" has schema version 5, which version 5 or newer may write, and this "
                             "program writes version 4; it was left as it is (a newer "
                             "ardenza-config writes it)");
    ModuleRecord withoutRegisters = sampleRecord(5);
    withoutRegisters.registers.clear();
    for (const ModuleRecord& record : {sampleRecord(4), withoutRegisters}) {
        const KeepOutcome kept = older.keep(record);
        QCOMPARE(kept.place, RecordPlace::Spool);
        QVERIFY(kept.storeRefused);
        QVERIFY2(kept.message.endsWith(QStringLiteral(": the records store ") + refused),
                 qPrintable(kept.message));
    }
    QVERIFY(!started.insert(sampleRecord(6), &error));
    QCOMPARE(error.failure, StoreFailure::Refused);
    QCOMPARE(error.message, QStringLiteral("the records store ") + refused);

    RecordStore reader(location(url));
    ardenza::testing::OwnConnection spool(folder.path("spool.sqlite"));
    QCOMPARE(spool.column(QStringLiteral("SELECT count(*) FROM ardenza_records")), QStringList{"2"});
    QVERIFY(runOn(server_.port(), QStringLiteral("upgrades"),
                  {QStringLiteral("UPDATE ardenza_schema SET writable_from = 3")}));
    const std::optional<QList<ModuleRecord>> stored = reader.list({}, &error);
    QVERIFY2(stored, qPrintable(error.message));
    QCOMPARE(stored->size(), 3);
}

void TestPostgresStore::plans_filteredQueries_useTheIndexes_data()
{
    ardenza::testing::addPlanRows();
}

void TestPostgresStore::plans_filteredQueries_useTheIndexes()
{
    QFETCH(Statement, statement);
    QFETCH(QStringList, indexes);
    QFETCH(bool, readsAll);
    static const bool filled = [this] {
        RecordStore store(location(freshDatabase(QStringLiteral("plans"))));
        StoreError error;
        for (const ModuleRecord& record : ardenza::testing::queryRecords())
            if (!store.insert(record, &error))
                qFatal("%s", qPrintable(error.message));
        return true;
    }();
    QVERIFY(filled);
    QStringList plan;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("plans"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_.port());
        db.setUserName(QLatin1String(ardenza::testing::PostgresServer::User));
        db.setDatabaseName(QStringLiteral("plans"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        // A table this small would be read whole; without sequential scans
        // the plan shows the index it can use.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("SET enable_seqscan = off")));
        QString error;
        plan = ardenza::testing::queryPlan(db, statement, &error);
        QVERIFY2(!plan.isEmpty(), qPrintable(error));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plans"));
    const QString text = plan.join(QLatin1Char('\n'));
    for (const QString& index : indexes)
        QVERIFY2(text.contains(QRegularExpression(
                     QStringLiteral("(Index (Only )?Scan (Backward )?using|Bitmap Index Scan on) %1 ")
                         .arg(index))),
                 qPrintable(text));
    // Read whole only where every record counts, and then no unit is looked up.
    if (readsAll)
        QVERIFY2(!text.contains(QLatin1String("SubPlan")), qPrintable(text));
    else
        QVERIFY2(!text.contains(QLatin1String("Seq Scan")), qPrintable(text));
}

void TestPostgresStore::idsStartingWith_prefix_takenLiterally_data()
{
    ardenza::testing::addIdPrefixRows();
}

void TestPostgresStore::idsStartingWith_prefix_takenLiterally()
{
    ardenza::testing::compareIdsStartingWith(queryStore());
}

QTEST_GUILESS_MAIN(TestPostgresStore)
#include "test_postgres_store.moc"
