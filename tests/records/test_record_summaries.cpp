/*
 * Checks that RecordStore::summary returns, for SQLite and PostgreSQL stores alike, the same rows
 * that referenceSummary works out in memory from the records that should remain. Each data row
 * decides the insert order (late records, duplicates), removals, trial records and voids. Two of
 * its four stores are downgraded through raw SQL on a separate connection, then reopened and given
 * their trial records and voids afterwards. Every store is then summarised under each filter, zone
 * and grouping. A second test writes records as a version 3 station would, through raw inserts,
 * and checks how they count. One PostgreSQL server, started in initTestCase, serves all cases.
 */
#include "QuerySamples.h"
#include "support/PostgresServer.h"
#include "support/RecordSamples.h"
#include "support/SchemaVersion2.h"
#include "support/SummaryReference.h"
#include "support/TestFolder.h"

#include "records/store/RecordStore.h"
#include "records/store/SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace ardenza::records;
using ardenza::testing::referenceSummary;

namespace {

using ardenza::testing::Minute;
// Added to startedMs, so it is in the same unit as Minute.
constexpr qint64 Hour = 60 * Minute;

struct Sample {
    const char* unit;
    const char* station;
    RecordStatus status;
    // Parsed with Qt::ISODateWithMs, so fractions such as .999 are kept.
    const char* startedUtc; // ISO 8601
    double durationMs;
};

// Starts each record from sampleRecord(n), so ids and other fields differ, and then overrides the
// fields that summaries group on.
QList<ModuleRecord> recordsOf(const QList<Sample>& samples)
{
    QList<ModuleRecord> records;
    for (int n = 0; n < samples.size(); ++n) {
        const Sample& s = samples.at(n);
        ModuleRecord record = ardenza::testing::sampleRecord(n);
        record.unitId = QLatin1String(s.unit);
        record.station = QLatin1String(s.station);
        record.status = s.status;
        record.startedMs =
            QDateTime::fromString(QLatin1String(s.startedUtc), Qt::ISODateWithMs).toMSecsSinceEpoch();
        record.durationMs = s.durationMs;
        // Slots alternate by parity: even records use ttyUSB0 and odd records use ttyUSB1.
        record.slot = QStringLiteral("/dev/ttyUSB%1").arg(n % 2);
        // Records 2, 5, 8 and so on get no profile, so the Profile grouping and the "no profile"
        // filter see both kinds.
        if (n % 3 == 2)
            record.profilePath = record.profileSha256 = QString();
        records.append(record);
    }
    return records;
}

QString describe(const QList<SummaryRow>& rows)
{
    // Joined into one string, so a failed QCOMPARE prints the whole summary.
    return ardenza::testing::describe(rows, 17).join(QLatin1Char('\n'));
}

// The statements run on the store by a connection of their own, as another
// program would, their values bound.
bool runOn(const StoreLocation& location, const QList<Statement>& statements, QString* problem)
{
    bool done = true;
    {
        // Named "other" to stay apart from the connection the store itself may hold.
        QSqlDatabase db = QSqlDatabase::addDatabase(dialectOf(location.kind).driver, QStringLiteral("other"));
        db.setDatabaseName(location.kind == StoreKind::Sqlite ? location.path : location.database);
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        // Once done is false, && skips every later prepare and exec, so nothing runs after the
        // first failure.
        done = db.open();
        QSqlQuery query(db);
        // PostgreSQL prepares no table definitions.
        for (const Statement& statement : statements) {
            if (statement.values.isEmpty()) {
                done = done && query.exec(statement.sql);
                continue;
            }
            done = done && query.prepare(statement.sql);
            // Values are bound positionally, in list order.
            for (const QVariant& value : statement.values)
                query.addBindValue(value);
            done = done && query.exec();
        }
        if (!done)
            *problem = db.lastError().text() + query.lastError().text();
    }
    // removeDatabase is called only after the block has destroyed db and query, since Qt expects
    // no live handle on a connection when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return done;
}

// The store's tables made as version 2 made them, its records kept: no
// retests, which the next program to open it marks.
bool madeAsVersion2(const StoreLocation& location, QString* problem)
{
    QList<Statement> statements;
    // The downgrade statements carry no values, so runOn executes each one directly.
    for (const QString& sql : ardenza::testing::downgradeToVersion2(dialectOf(location.kind)))
        statements.append({sql, {}});
    return runOn(location, statements, problem);
}

} // namespace

// Lets a QList<Sample> be a QTest data column.
Q_DECLARE_METATYPE(QList<Sample>)

// Each case's records go into a SQLite file and a PostgreSQL database, some
// of them twice and some late, as the spool forwards them, some removed
// again; into each kind once more, and that store then made as version 2
// made it, for this program to upgrade. Every summary of each must be the
// one worked out from the records left.
class TestRecordSummaries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void summaries_equalTheRecordsOwn_data();
    void summaries_equalTheRecordsOwn();
    void olderStations_writeRecordsThatCount();

private:
    StoreLocation sqliteStore(const QString& name);
    StoreLocation postgresStore(const QString& name);

    ardenza::testing::PostgresServer server_;
    ardenza::testing::TestFolder folder_;
    int stores_ = 0;
};

void TestRecordSummaries::initTestCase()
{
    // Every later case needs the server, so a failed start fails the run here.
    QVERIFY2(server_.start(), qPrintable(server_.error()));
}

StoreLocation TestRecordSummaries::sqliteStore(const QString& name)
{
    const QString path = folder_.path(name + QStringLiteral(".sqlite"));
    // Builds the location by hand rather than parsing text; text keeps the "sqlite:" form that
    // messages show.
    return StoreLocation{.kind = StoreKind::Sqlite, .text = QStringLiteral("sqlite:") + path, .path = path};
}

StoreLocation TestRecordSummaries::postgresStore(const QString& name)
{
    QString problem;
    // If the database cannot be created, this returns a default StoreLocation, which callers
    // reject by checking kind against StoreKind::None.
    return server_.createDatabase(name) ? *StoreLocation::parse(server_.url(name), &problem)
                                        : StoreLocation{};
}

void TestRecordSummaries::summaries_equalTheRecordsOwn_data()
{
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<QList<int>>("late");    // stored after the rest, as from the spool
    QTest::addColumn<QList<int>>("removed"); // removed after all were stored
    QTest::addColumn<QList<int>>("trial");   // of trial runs
    QTest::addColumn<QList<int>>("voided");  // voided after all were stored and removed

    using S = RecordStatus;
    // Record 1 is earlier than record 0 but is inserted after it. Record 2 is inserted twice, as a
    // spool forwarding it again would do.
    QTest::newRow("duplicates from the spool, and a late first record")
        << QList<Sample>{{"A", "line-1", S::Passed, "2026-06-01T08:00:00Z", 1000},
                         {"A", "line-1", S::Failed, "2026-06-01T07:00:00Z", 1200},
                         {"B", "line-1", S::Passed, "2026-06-01T09:00:00Z", 1100},
                         {"C", "line-2", S::Passed, "2026-06-01T09:30:00Z", 900}}
        << QList<int>{1, 2, 2} << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("a unit failing then passing, at another station")
        << QList<Sample>{{"A", "line-1", S::Failed, "2026-06-01T08:00:00Z", 1500},
                         {"A", "line-1", S::Passed, "2026-06-01T08:05:00Z", 1000},
                         {"B", "line-1", S::Failed, "2026-06-01T08:10:00Z", 1400},
                         {"B", "line-2", S::Passed, "2026-06-01T08:20:00Z", 1050},
                         {"C", "line-2", S::Differs, "2026-06-01T08:30:00Z", 1300},
                         {"C", "line-2", S::Differs, "2026-06-01T08:31:00Z", 1300}}
        << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
    // B's two records fall a millisecond either side of midnight, so in UTC they land on different
    // days.
    QTest::newRow("a unit across two days")
        << QList<Sample>{{"A", "line-1", S::Passed, "2026-06-01T21:50:00Z", 1000},
                         {"A", "line-1", S::Failed, "2026-06-02T06:00:00Z", 1100},
                         {"A", "line-1", S::Passed, "2026-06-02T06:10:00Z", 1200},
                         {"B", "line-1", S::Failed, "2026-06-01T23:59:59.999Z", 1300},
                         {"B", "line-1", S::Passed, "2026-06-02T00:00:00Z", 1400}}
        << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("interrupted records and records without a unit")
        << QList<Sample>{{"A", "line-1", S::Interrupted, "2026-06-01T08:00:00Z", 300},
                         {"A", "line-1", S::Passed, "2026-06-01T08:01:00Z", 1000},
                         {"B", "line-1", S::Passed, "2026-06-01T08:02:00Z", 1000},
                         {"B", "line-1", S::Interrupted, "2026-06-01T08:03:00Z", 200},
                         {"", "line-1", S::Passed, "2026-06-01T08:04:00Z", 1000.1},
                         {"", "line-1", S::Interrupted, "2026-06-01T08:05:00Z", 53.9},
                         {"", "line-2", S::Passed, "2026-06-01T08:05:00Z", 1045.5}}
        << QList<int>{5} << QList<int>{} << QList<int>{} << QList<int>{};
    // Record 8 is both late and removed, so it is inserted and then taken out again. C's two
    // records share one moment at two stations.
    QTest::newRow("a unit's first removed, a retest removed, two firsts at one moment")
        << QList<Sample>{{"A", "line-1", S::Failed, "2026-06-01T08:00:00Z", 1000},
                         {"A", "line-1", S::Passed, "2026-06-01T08:10:00Z", 1100},
                         {"A", "line-2", S::Passed, "2026-06-01T09:00:00Z", 1200},
                         {"B", "line-1", S::Passed, "2026-06-01T08:20:00Z", 1300},
                         {"B", "line-1", S::Failed, "2026-06-01T08:30:00Z", 1400},
                         {"C", "line-2", S::Passed, "2026-06-01T10:00:00Z", 1500},
                         {"C", "line-1", S::Passed, "2026-06-01T10:00:00Z", 1600},
                         {"D", "line-1", S::Passed, "2026-06-01T11:00:00Z", 1700},
                         {"D", "line-1", S::Failed, "2026-06-01T10:30:00Z", 1800}}
        << QList<int>{8} << QList<int>{0, 4, 8} << QList<int>{} << QList<int>{};
    // A trial run or a void record before a unit's first that counts leaves
    // it first; after it, they are retests themselves. A trial record late
    // from the spool, earlier than the first, changes nothing; a voided first
    // makes the next that counts first, and one removed after makes the next.
    QTest::newRow("trial runs and void records")
        << QList<Sample>{{"A", "line-1", S::Failed, "2026-06-01T07:00:00Z", 900},
                         {"A", "line-1", S::Passed, "2026-06-01T08:00:00Z", 1000},
                         {"B", "line-1", S::Failed, "2026-06-01T08:00:00Z", 1100},
                         {"B", "line-1", S::Passed, "2026-06-01T08:10:00Z", 1200},
                         {"C", "line-2", S::Passed, "2026-06-01T09:00:00Z", 1300},
                         {"C", "line-2", S::Failed, "2026-06-01T09:30:00Z", 1400},
                         {"D", "line-2", S::Passed, "2026-06-01T08:00:00Z", 1500},
                         {"D", "line-2", S::Failed, "2026-06-01T08:20:00Z", 1600},
                         {"E", "line-1", S::Passed, "2026-06-01T10:00:00Z", 1700},
                         {"E", "line-1", S::Failed, "2026-06-01T09:50:00Z", 1800},
                         {"F", "line-1", S::Failed, "2026-06-01T11:00:00Z", 1900},
                         {"F", "line-1", S::Failed, "2026-06-01T11:10:00Z", 2000},
                         {"F", "line-1", S::Passed, "2026-06-01T11:20:00Z", 2100},
                         {"", "line-2", S::Passed, "2026-06-01T12:00:00Z", 2200},
                         {"G", "line-2", S::Passed, "2026-06-01T12:30:00Z", 2300},
                         {"G", "line-2", S::Passed, "2026-06-01T12:40:00Z", 2400}}
        << QList<int>{9} << QList<int>{11} << QList<int>{0, 5, 9, 15} << QList<int>{2, 7, 10, 13, 15};
    // Midnight and the hours around the changes of summer time in Berlin
    // and New York, and the half hours of India.
    QTest::newRow("time zones at day edges")
        << QList<Sample>{{"A", "line-1", S::Passed, "2026-03-28T22:59:59.999Z", 1000},
                         {"B", "line-1", S::Passed, "2026-03-28T23:00:00Z", 1010},
                         {"C", "line-1", S::Failed, "2026-03-29T00:59:59Z", 1020},
                         {"C", "line-1", S::Passed, "2026-03-29T01:00:00Z", 1030},
                         {"D", "line-2", S::Passed, "2026-03-29T21:59:59Z", 1040},
                         {"E", "line-2", S::Passed, "2026-03-29T22:00:00Z", 1050},
                         {"F", "line-2", S::Passed, "2026-10-24T21:59:59Z", 1060},
                         {"G", "line-2", S::Passed, "2026-10-25T00:30:00Z", 1070},
                         {"H", "line-2", S::Passed, "2026-10-25T01:30:00Z", 1080},
                         {"I", "line-1", S::Passed, "2026-11-01T05:30:00Z", 1090},
                         {"J", "line-1", S::Passed, "2026-11-01T06:30:00Z", 1100},
                         {"K", "line-1", S::Passed, "2026-06-01T18:29:59Z", 1110},
                         {"L", "line-1", S::Passed, "2026-06-01T18:30:00Z", 1120}}
        << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
}

void TestRecordSummaries::summaries_equalTheRecordsOwn()
{
    QFETCH(QList<Sample>, samples);
    QFETCH(QList<int>, late);
    QFETCH(QList<int>, removed);
    QFETCH(QList<int>, trial);
    QFETCH(QList<int>, voided);
    // stored is every record as inserted; records, built below, is what the store should hold at
    // the end: removals dropped and voids marked.
    QList<ModuleRecord> stored = recordsOf(samples);
    for (const int n : trial)
        stored[n].trial = true;
    QList<ModuleRecord> records; // as the store holds them at the end
    for (int n = 0; n < stored.size(); ++n)
        if (!removed.contains(n))
            records.append(stored.at(n));
    // One mark is applied in every store and in the in-memory copy, so the reference sees the same
    // void fields.
    const VoidMark mark{.by = QStringLiteral("ana"), .atMs = 1, .reason = QStringLiteral("test")};
    QList<QUuid> voidedIds;
    for (const int n : voided)
        voidedIds.append(stored.at(n).id);
    for (ModuleRecord& record : records)
        if (voidedIds.contains(record.id))
            record.voided = mark;
    // Each data row gets fresh database names: summaries1, summaries2, and so on.
    ++stores_;
    const QString database = QStringLiteral("summaries%1").arg(stores_);
    QString problem;
    const QList<StoreLocation> upgraded{sqliteStore(database + QStringLiteral("v2")),
                                        postgresStore(database + QStringLiteral("v2"))};
    // Indexes 0 and 1 are current-version stores; 2 and 3 are the stores to be downgraded.
    const QList<StoreLocation> locations =
        QList<StoreLocation>{sqliteStore(database), postgresStore(database)} + upgraded;
    // Version 2 knew no trial runs or voids: the stores to be upgraded get
    // them after the upgrade, the trial records late.
    const auto fill = [&](RecordStore& store, bool trials) {
        StoreError error;
        for (int n = 0; n < stored.size(); ++n)
            if (!late.contains(n) && trial.contains(n) == trials)
                QVERIFY2(store.insert(stored.at(n), &error), qPrintable(error.message));
        for (const int n : late)
            if (trial.contains(n) == trials)
                QVERIFY2(store.insert(stored.at(n), &error), qPrintable(error.message));
        for (const int n : removed)
            if (trial.contains(n) == trials)
                QVERIFY2(store.remove(stored.at(n).id, &error), qPrintable(error.message));
    };
    const auto voidSome = [&](RecordStore& store) {
        StoreError error;
        const auto outcomes = store.voidRecords(voidedIds, mark, &error);
        QVERIFY2(outcomes, qPrintable(error.message));
        QCOMPARE(*outcomes, QList<VoidOutcome>(voidedIds.size(), VoidOutcome::Voided));
    };
    for (qsizetype n = 0; n < locations.size(); ++n) {
        QVERIFY2(locations.at(n).kind != StoreKind::None, qPrintable(server_.error()));
        RecordStore store(locations.at(n));
        fill(store, false);
        // Only the current-version stores get trial records and voids now; the others get them at
        // 747, after the downgrade and the reopening.
        if (n < locations.size() - upgraded.size()) {
            fill(store, true);
            voidSome(store);
        }
    }
    for (const StoreLocation& location : upgraded) {
        QVERIFY2(madeAsVersion2(location, &problem), qPrintable(problem));
        RecordStore store(location);
        fill(store, true);
        voidSome(store);
    }
    // QVERIFY inside a lambda returns only from that lambda, so a failed fill or void must stop
    // the test here.
    if (QTest::currentTestFailed())
        return;

    // Filter bounds are set relative to the earliest start among the remaining records.
    const qint64 first = std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
                             return a.startedMs < b.startedMs;
                         })->startedMs;
    const QList<std::pair<const char*, RecordFilter>> filters{
        {"everything", {}},
        {"since an hour in", {.sinceMs = first + Hour}},
        {"until an hour in", {.untilMs = first + Hour}},
        {"since and until", {.sinceMs = first + 5 * Minute, .untilMs = first + 30 * 24 * Hour}},
        {"station", {.station = QStringLiteral("line-1")}},
        {"station and since", {.sinceMs = first + Hour, .station = QStringLiteral("line-1")}},
        {"passed until", {.untilMs = first + 30 * 24 * Hour, .status = RecordStatus::Passed}},
        {"unit", {.unitId = QStringLiteral("A")}},
        {"passed", {.status = RecordStatus::Passed}},
        {"no profile", {.profile = QString()}},
        {"with trial runs", {.includeTrial = true}},
        {"with void records", {.includeVoid = true}},
        {"with both, since", {.sinceMs = first + Hour, .includeTrial = true, .includeVoid = true}},
        {"with trial runs, station", {.station = QStringLiteral("line-1"), .includeTrial = true}},
    };
    const QList<QByteArray> zones{"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"};
    for (const StoreLocation& location : locations) {
        RecordStore store(location);
        for (const auto& [filterName, filter] : filters)
            for (const QByteArray& zoneName : zones)
                for (const SummaryGrouping grouping :
                     {SummaryGrouping::Hour, SummaryGrouping::Day, SummaryGrouping::Station,
                      SummaryGrouping::Slot, SummaryGrouping::Profile}) {
                    // An IANA id; isValid fails the test where the system lacks that zone.
                    const QTimeZone zone(zoneName);
                    QVERIFY(zone.isValid());
                    StoreError error;
                    const std::optional<QList<SummaryRow>> rows =
                        store.summary(filter, grouping, zone, &error);
                    QVERIFY2(rows, qPrintable(error.message));
                    const QString what = QStringLiteral("%1, %2, by %3, %4")
                                             .arg(location.displayText(), QLatin1String(filterName),
                                                  groupingName(grouping), QLatin1String(zoneName));
                    // The label is added to both sides, so a mismatch shows which store, filter,
                    // grouping and zone produced it.
                    QCOMPARE(describe(*rows) + QLatin1Char('\n') + what,
                             describe(referenceSummary(records, filter, grouping, zone)) + QLatin1Char('\n') +
                                 what);
                }
    }
}

// Stations of versions 2 and 3 go on writing a store of this version, their
// records never trial runs: a trial record before them leaves their first
// the first, and a void of it makes the next the first.
void TestRecordSummaries::olderStations_writeRecordsThatCount()
{
    QList<ModuleRecord> records =
        recordsOf({{"A", "line-1", RecordStatus::Failed, "2026-06-01T07:00:00Z", 900},
                   {"A", "line-1", RecordStatus::Passed, "2026-06-01T08:00:00Z", 1000},
                   {"A", "line-1", RecordStatus::Passed, "2026-06-01T09:00:00Z", 1100}});
    // Record 0 is marked as a trial and goes in through this program's store. Records 1 and 2 go
    // in through version 3 inserts, which set no trial flag.
    records[0].trial = true;
    for (const StoreLocation& location :
         {sqliteStore(QStringLiteral("older")), postgresStore(QStringLiteral("older"))}) {
        QVERIFY2(location.kind != StoreKind::None, qPrintable(server_.error()));
        RecordStore store(location);
        StoreError error;
        QVERIFY2(store.insert(records[0], &error), qPrintable(error.message));
        QString problem;
        QVERIFY2(runOn(location,
                       {ardenza::testing::insertionOfVersion3(records[1]),
                        ardenza::testing::insertionOfVersion3(records[2])},
                       &problem),
                 qPrintable(problem));
        QList<ModuleRecord> stored = records;
        // Compares against stored, which tracks the void applied below, under the default filter
        // and under one that includes trials and voids.
        const auto compare = [&] {
            for (const RecordFilter& filter :
                 {RecordFilter{}, RecordFilter{.includeTrial = true, .includeVoid = true}}) {
                const auto rows = store.summary(filter, SummaryGrouping::Day, QTimeZone::utc(), &error);
                QVERIFY2(rows, qPrintable(error.message));
                QCOMPARE(describe(*rows),
                         describe(referenceSummary(stored, filter, SummaryGrouping::Day, QTimeZone::utc())));
            }
        };
        const std::optional<QList<ModuleRecord>> listed = store.list({.includeTrial = true}, &error);
        QVERIFY2(listed, qPrintable(error.message));
        QCOMPARE(listed->size(), 3);
        // The rows written by the older inserts must list as non-trial.
        QCOMPARE((QList<bool>{listed->at(0).trial, listed->at(1).trial, listed->at(2).trial}),
                 (QList<bool>{true, false, false}));
        compare();
        const VoidMark mark{.by = QStringLiteral("ana"), .atMs = 1, .reason = QStringLiteral("wrong speed")};
        QVERIFY2(store.voidRecords({records[1].id}, mark, &error), qPrintable(error.message));
        stored[1].voided = mark;
        compare();
        // After record 1 is voided, the default filter counts only record 2: one record for one
        // unit, passed and first. Its duration of 1100 is both the median and the slowest.
        QCOMPARE(describe(*store.summary({}, SummaryGrouping::Day, QTimeZone::utc(), &error)),
                 QStringLiteral("2026-06-01: records 1, units 1, passed 1, failed 0, first pass 1, median "
                                "1100, slowest 1100"));
    }
}

// The moc include is needed because TestRecordSummaries is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRecordSummaries)
#include "test_record_summaries.moc"
