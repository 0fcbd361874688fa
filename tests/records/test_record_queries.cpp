/*
 * Runs the record store's queries against one SQLite file, filled once with the shared sample
 * records. It checks filtered lists, grouped summaries, the query plans SQLite picks, and lookup
 * of record ids by prefix. initTestCase has to run first: it creates the store and inserts the
 * records, and every later test only reads them. Expected results name records by their sample
 * numbers and summary rows by a one-line text, which the numbersOf and describe helpers produce
 * from the store's output.
 */
#include "QuerySamples.h"
#include "support/QueryPlan.h"
#include "support/TestFolder.h"

#include "records/store/RecordStore.h"
#include "records/store/SqlDialect.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace ardenza::records;
using ardenza::testing::Minute;
using ardenza::testing::ProfileOne;
using ardenza::testing::ProfileTwo;
using ardenza::testing::queryRun;
using ardenza::testing::QueryStartMs;

// QtTest runs the slots in declaration order after initTestCase, all against the one store it
// fills.
class TestRecordQueries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void list_filter_givesItsRecordsOldestFirst_data();
    void list_filter_givesItsRecordsOldestFirst();
    void summary_grouping_countsUnitsAndFirstPass_data();
    void summary_grouping_countsUnitsAndFirstPass();
    void plans_filteredQueries_useTheIndexes_data();
    void plans_filteredQueries_useTheIndexes();
    void idsStartingWith_prefix_takenLiterally_data();
    void idsStartingWith_prefix_takenLiterally();

private:
    // The directory holding the SQLite file; the plan test opens that same file again by its path.
    ardenza::testing::TestFolder folder_;
    // Created in initTestCase and shared by every test, so any test that wrote to it would change
    // the results of the tests after it.
    std::unique_ptr<RecordStore> store_;
};

void TestRecordQueries::initTestCase()
{
    const QString path = folder_.path("records.sqlite");
    store_ = std::make_unique<RecordStore>(
        StoreLocation{.kind = StoreKind::Sqlite, .text = QStringLiteral("sqlite:") + path, .path = path});
    // A failed insert fills this, and QVERIFY2 then shows its message.
    StoreError error;
    // Stored newest first, so that no query can lean on the order of insertion.
    QList<ModuleRecord> records = ardenza::testing::queryRecords();
    std::reverse(records.begin(), records.end());
    // A failed QVERIFY2 returns from initTestCase, and QtTest then skips every test in the class.
    for (const ModuleRecord& record : records)
        QVERIFY2(store_->insert(record, &error), qPrintable(error.message));
}

void TestRecordQueries::list_filter_givesItsRecordsOldestFirst_data()
{
    // Each row gives a filter and the sample numbers it must return, in ascending order, which is
    // oldest first.
    QTest::addColumn<RecordFilter>("filter");
    QTest::addColumn<QList<int>>("numbers");

    QTest::newRow("all") << RecordFilter{} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("since") << RecordFilter{.sinceMs = QueryStartMs + 20 * Minute}
                           << QList<int>{2, 3, 4, 5, 6, 7};
    // The until bound is exclusive, so a record at exactly that moment is left out.
    QTest::newRow("until, not included")
        << RecordFilter{.untilMs = QueryStartMs + 30 * Minute} << QList<int>{0, 1, 2};
    QTest::newRow("since and until") << RecordFilter{.sinceMs = QueryStartMs + 10 * Minute,
                                                     .untilMs = QueryStartMs + 80 * Minute}
                                     << QList<int>{1, 2, 3, 4};
    QTest::newRow("unit") << RecordFilter{.unitId = QStringLiteral("A")} << QList<int>{0, 1};
    // An explicit empty unit id selects the records that have none, unlike the all row, where the
    // field is left unset.
    QTest::newRow("no unit id") << RecordFilter{.unitId = QString()} << QList<int>{6, 7};
    QTest::newRow("station") << RecordFilter{.station = QStringLiteral("line-2")} << QList<int>{3, 4, 5, 6};
    QTest::newRow("status") << RecordFilter{.status = RecordStatus::Passed} << QList<int>{1, 2, 4, 5, 6};
    QTest::newRow("profile SHA-256") << RecordFilter{.profile = ProfileTwo} << QList<int>{3, 4, 5};
    // The SHA-256 matches regardless of case and gives the same records as the ProfileTwo row.
    QTest::newRow("profile SHA-256 in capitals")
        << RecordFilter{.profile = QStringLiteral(
                            "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789")}
        << QList<int>{3, 4, 5};
    // The same profile field also matches a profile path.
    QTest::newRow("profile path") << RecordFilter{.profile = QStringLiteral("/srv/p1.qcf")}
                                  << QList<int>{0, 1, 2, 6, 7};
    QTest::newRow("run") << RecordFilter{.runId = queryRun(2)} << QList<int>{3, 4, 5, 6};
    // A limit keeps the newest records but still returns them oldest first.
    QTest::newRow("limit: the newest") << RecordFilter{.limit = 3} << QList<int>{5, 6, 7};
    QTest::newRow("unit and status") << RecordFilter{.unitId = QStringLiteral("C"),
                                                     .status = RecordStatus::Passed}
                                     << QList<int>{4};
    // The limit applies after the station filter: the two newest of line-1's records are 2 and 7.
    QTest::newRow("station and limit")
        << RecordFilter{.station = QStringLiteral("line-1"), .limit = 2} << QList<int>{2, 7};
    QTest::newRow("nothing matches") << RecordFilter{.unitId = QStringLiteral("Z")} << QList<int>{};
}

void TestRecordQueries::list_filter_givesItsRecordsOldestFirst()
{
    QFETCH(RecordFilter, filter);
    StoreError error;
    const std::optional<QList<ModuleRecord>> listed = store_->list(filter, &error);
    QVERIFY2(listed, qPrintable(error.message));
    QTEST(ardenza::testing::numbersOf(*listed), "numbers");
}

void TestRecordQueries::summary_grouping_countsUnitsAndFirstPass_data()
{
    QTest::addColumn<RecordFilter>("filter");
    QTest::addColumn<SummaryGrouping>("grouping");
    // Names the time zone used to cut day and hour groups; QTimeZone is built from this IANA id.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("rows");

    // Each row text gives records, units, passes, failures, first passes, and the median and
    // slowest times in ms for one group, with groups in ascending order.
    QTest::newRow("station")
        << RecordFilter{} << SummaryGrouping::Station << QByteArray("UTC")
        << QStringList{
               "line-1: records 4, units 3, passed 2, failed 1, first pass 1, median 1150, slowest 1700",
               "line-2: records 4, units 3, passed 3, failed 0, first pass 2, median 1450, slowest 1600"};
    // Unit A failed at minute 0: its pass at minute 10 is not a first pass.
    QTest::newRow("station, since a retest")
        << RecordFilter{.sinceMs = QueryStartMs + 10 * Minute} << SummaryGrouping::Station
        << QByteArray("UTC")
        << QStringList{
               "line-1: records 3, units 3, passed 2, failed 1, first pass 1, median 1200, slowest 1700",
               "line-2: records 4, units 3, passed 3, failed 0, first pass 2, median 1450, slowest 1600"};
    // Days follow UTC here, so the single record on 2025-12-17 forms a group of its own.
    QTest::newRow("day, UTC")
        << RecordFilter{} << SummaryGrouping::Day << QByteArray("UTC")
        << QStringList{
               "2025-12-16: records 7, units 5, passed 5, failed 0, first pass 3, median 1300, slowest 1600",
               "2025-12-17: records 1, units 1, passed 0, failed 1, first pass 0, median 1700, slowest 1700"};
    // Hours are cut at the local hour boundaries of Asia/Kolkata, UTC+5:30, and the labels show
    // local time.
    QTest::newRow("hour, in India") << RecordFilter{} << SummaryGrouping::Hour << QByteArray("Asia/Kolkata")
                                    << QStringList{"2025-12-16 13:00: records 3, units 2, passed 2, failed "
                                                   "0, first pass 1, median 1100, slowest 1200",
                                                   "2025-12-16 14:00: records 3, units 2, passed 2, failed "
                                                   "0, first pass 1, median 1400, slowest 1500",
                                                   "2025-12-16 15:00: records 1, units 1, passed 1, failed "
                                                   "0, first pass 1, median 1600, slowest 1600",
                                                   "2025-12-17 14:00: records 1, units 1, passed 0, failed "
                                                   "1, first pass 0, median 1700, slowest 1700"};
    // Slots are grouped together with their station, so the same device on two lines counts as two
    // groups.
    QTest::newRow("slot") << RecordFilter{} << SummaryGrouping::Slot << QByteArray("UTC")
                          << QStringList{"/dev/pts/0 on line-1: records 2, units 2, passed 1, failed 1, "
                                         "first pass 1, median 1100, slowest 1200",
                                         "/dev/pts/0 on line-2: records 2, units 2, passed 2, failed 0, "
                                         "first pass 1, median 1500, slowest 1600",
                                         "/dev/pts/1 on line-1: records 2, units 2, passed 1, failed 1, "
                                         "first pass 0, median 1400, slowest 1700",
                                         "/dev/pts/1 on line-2: records 2, units 2, passed 1, failed 1, "
                                         "first pass 1, median 1400, slowest 1500"};
    // A profile group is keyed by path and hash together.
    QTest::newRow("profile")
        << RecordFilter{} << SummaryGrouping::Profile << QByteArray("UTC")
        << QStringList{
               "/srv/p1.qcf (" + ProfileOne +
                   "): records 5, units 4, passed 3, failed 1, first pass 2, median 1200, slowest 1700",
               "/srv/p2.qcf (" + ProfileTwo +
                   "): records 3, units 2, passed 2, failed 0, first pass 1, median 1400, slowest 1500"};
    // A filter that matches nothing gives no groups and no error.
    QTest::newRow("nothing") << RecordFilter{.station = QStringLiteral("line-9")} << SummaryGrouping::Day
                             << QByteArray("UTC") << QStringList{};
}

void TestRecordQueries::summary_grouping_countsUnitsAndFirstPass()
{
    QFETCH(RecordFilter, filter);
    QFETCH(SummaryGrouping, grouping);
    QFETCH(QByteArray, zone);
    // An unknown id gives an invalid QTimeZone; checking it here makes a zone missing from the
    // system fail at this point rather than skewing the groups.
    const QTimeZone timeZone(zone);
    QVERIFY(timeZone.isValid());
    StoreError error;
    const std::optional<QList<SummaryRow>> rows = store_->summary(filter, grouping, timeZone, &error);
    QVERIFY2(rows, qPrintable(error.message));
    QTEST(ardenza::testing::describe(*rows), "rows");
}

void TestRecordQueries::plans_filteredQueries_useTheIndexes_data()
{
    // Each row names a statement, the indexes its plan must use, and whether it reads the records
    // table whole.
    ardenza::testing::addPlanRows();
}

void TestRecordQueries::plans_filteredQueries_useTheIndexes()
{
    QFETCH(Statement, statement);
    QFETCH(QStringList, indexes);
    QFETCH(bool, readsAll);
    QStringList plan;
    {
        // A separate named connection reads the plan from the same file. Its scope ends the
        // QSqlDatabase handle before removeDatabase, which Qt expects.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plans"));
        db.setDatabaseName(folder_.path("records.sqlite"));
        QVERIFY(db.open());
        QString error;
        plan = ardenza::testing::queryPlan(db, statement, &error);
        QVERIFY2(!plan.isEmpty(), qPrintable(error));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plans"));
    // Joining the plan lines lets the checks below search them as one text.
    const QString text = plan.join(QLatin1Char('\n'));
    // The word boundary stops an expected index name from matching a longer index name that begins
    // with it.
    for (const QString& index : indexes)
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("INDEX %1\\b").arg(index))),
                 qPrintable(text));
    // A summary sorts what it groups; a list is read in the index's order.
    if (!statement.sql.contains(QLatin1String(" OVER ")))
        QVERIFY2(!text.contains(QLatin1String("TEMP B-TREE")), qPrintable(text));
    // The records table is read whole only where every record counts, and
    // then no unit is looked up.
    const QRegularExpression wholeTable(QStringLiteral("^SCAN (r|f|ardenza_records)$"),
                                        QRegularExpression::MultilineOption);
    // A whole-table read shows as a plan line holding only SCAN and the table or its alias; a scan
    // through an index has more text and does not match. The plan must show such a read exactly
    // when readsAll is set.
    QVERIFY2(text.contains(wholeTable) == readsAll, qPrintable(text));
    if (readsAll)
        QVERIFY2(!text.contains(QLatin1String("CORRELATED")), qPrintable(text));
}

void TestRecordQueries::idsStartingWith_prefix_takenLiterally_data()
{
    ardenza::testing::addIdPrefixRows();
}

void TestRecordQueries::idsStartingWith_prefix_takenLiterally()
{
    // The helper checks each prefix row against the store that initTestCase filled.
    ardenza::testing::compareIdsStartingWith(*store_);
}

QTEST_GUILESS_MAIN(TestRecordQueries)
#include "test_record_queries.moc"
