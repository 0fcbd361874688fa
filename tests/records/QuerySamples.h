#pragma once

#include "support/RecordSamples.h"

#include "records/model/RecordSummary.h"
#include "records/query/RecordFilter.h"
#include "records/store/RecordStore.h"
#include "records/store/SqlDialect.h"
#include "records/store/SummaryStatement.h"
#include "records/store/ZoneOffsets.h"

#include <QMetaType>
#include <QStringList>
#include <QTest>

// Eight records of two stations over two days, for queries and summaries:
//   n  unit  station  status       minute  profile  run
//   0  A     line-1   failed       0       p1       R1
//   1  A     line-1   passed       10      p1       R1
//   2  B     line-1   passed       20      p1       R1
//   3  C     line-2   differs      30      p2       R2
//   4  C     line-2   passed       70      p2       R2
//   5  D     line-2   passed       80      p2       R2
//   6  -     line-2   passed       90      p1       R2
//   7  -     line-1   interrupted  1500    p1       R3
// Minute 0 is 2025-12-16T08:00:00Z; record n takes 1000 + 100 n ms, on
// /dev/pts/0 when n is even and /dev/pts/1 when it is odd.
namespace ardenza::testing {

constexpr qint64 QueryStartMs = Q_INT64_C(1765872000000);
constexpr qint64 Minute = 60000;

inline const QString ProfileOne =
    QStringLiteral("1111111111111111111111111111111111111111111111111111111111111111");
inline const QString ProfileTwo =
    QStringLiteral("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");

inline QUuid queryRun(int run)
{
    return QUuid::createUuidV5(SampleRun, QStringLiteral("run %1").arg(run));
}

inline QList<ModuleRecord> queryRecords()
{
    struct Row {
        const char* unit;
        const char* station;
        RecordStatus status;
        int minute;
        int profile;
        int run;
    };
    constexpr std::array<Row, 8> rows{{
        {"A", "line-1", RecordStatus::Failed, 0, 1, 1},
        {"A", "line-1", RecordStatus::Passed, 10, 1, 1},
        {"B", "line-1", RecordStatus::Passed, 20, 1, 1},
        {"C", "line-2", RecordStatus::Differs, 30, 2, 2},
        {"C", "line-2", RecordStatus::Passed, 70, 2, 2},
        {"D", "line-2", RecordStatus::Passed, 80, 2, 2},
        {"", "line-2", RecordStatus::Passed, 90, 1, 2},
        {"", "line-1", RecordStatus::Interrupted, 1500, 1, 3},
    }};
    QList<ModuleRecord> records;
    for (int n = 0; n < int(rows.size()); ++n) {
        const Row& row = rows.at(std::size_t(n));
        ModuleRecord record = sampleRecord(n);
        record.unitId = QLatin1String(row.unit);
        record.station = QLatin1String(row.station);
        record.status = row.status;
        record.startedMs = QueryStartMs + qint64(row.minute) * 60000;
        record.durationMs = 1000 + 100 * n;
        record.profilePath = QStringLiteral("/srv/p%1.qcf").arg(row.profile);
        record.profileSha256 = row.profile == 1 ? ProfileOne : ProfileTwo;
        record.runId = queryRun(row.run);
        record.slot = QStringLiteral("/dev/pts/%1").arg(n % 2);
        records.append(record);
    }
    return records;
}

// The numbers of the records, for comparing with a table's expectation.
inline QList<int> numbersOf(const QList<ModuleRecord>& records)
{
    QList<int> numbers;
    for (const ModuleRecord& record : records)
        for (int n = 0; n < 8; ++n)
            if (record.id == sampleId(n))
                numbers.append(n);
    return numbers;
}

// Durations to precision significant digits; 17 tells every double apart.
inline QStringList describe(const QList<records::SummaryRow>& rows, int precision = 6)
{
    QStringList lines;
    for (const records::SummaryRow& row : rows)
        lines.append(
            QStringLiteral(
                "%1: records %2, units %3, passed %4, failed %5, first pass %6, median %7, slowest %8")
                .arg(row.group)
                .arg(row.records)
                .arg(row.units)
                .arg(row.passed)
                .arg(row.failed)
                .arg(row.firstPass)
                .arg(row.medianMs, 0, 'g', precision)
                .arg(row.slowestMs, 0, 'g', precision));
    return lines;
}

// Every query of the store and the indexes its plan must use; the same on
// both stores. Only the summary of all records reads them all, once, with
// no unit looked up.
inline void addPlanRows()
{
    using records::RecordFilter;
    using records::SummaryGrouping;
    QTest::addColumn<records::Statement>("statement");
    QTest::addColumn<QStringList>("indexes");
    QTest::addColumn<bool>("readsAll");

    const auto summary = [&](const RecordFilter& filter, SummaryGrouping grouping) {
        return records::summaryStatement(filter, grouping,
                                         records::ZoneOffsets::of(QTimeZone("Europe/Berlin"),
                                                                  QueryStartMs - 200 * 1440 * Minute,
                                                                  QueryStartMs + 200 * 1440 * Minute));
    };
    // The retests by either of their indexes (a pattern): by id where the
    // planner expects few records, by start where many.
    const QString retests = QStringLiteral("ardenza_retests_(record|started)");
    QTest::newRow("list, unit") << records::listStatement({.unitId = QStringLiteral("A"), .limit = 20})
                                << QStringList{"ardenza_records_unit"} << false;
    QTest::newRow("list, station") << records::listStatement({.station = QStringLiteral("line-1")})
                                   << QStringList{"ardenza_records_station"} << false;
    QTest::newRow("list, run") << records::listStatement({.runId = queryRun(1)})
                               << QStringList{"ardenza_records_run"} << false;
    QTest::newRow("list, since") << records::listStatement({.sinceMs = QueryStartMs})
                                 << QStringList{"ardenza_records_started"} << false;
    QTest::newRow("list, newest") << records::listStatement({.limit = 20})
                                  << QStringList{"ardenza_records_started"} << false;
    QTest::newRow("list, the next page")
        << records::listStatement(
               {.before = records::RecordPosition{QueryStartMs + 30 * Minute, sampleId(3)}, .limit = 20})
        << QStringList{"ardenza_records_started"} << false;
    QTest::newRow("list, the next piece from the oldest")
        << records::listStatement(
               {.after = records::RecordPosition{QueryStartMs + 30 * Minute, sampleId(3)}, .limit = 256},
               records::ListFrom::Oldest)
        << QStringList{"ardenza_records_started"} << false;
    QTest::newRow("the span of the starts")
        << records::startSpanStatement() << QStringList{"ardenza_records_started"} << false;
    QTest::newRow("summary by hour, since and until")
        << summary({.sinceMs = QueryStartMs, .untilMs = QueryStartMs + 1440 * Minute}, SummaryGrouping::Hour)
        << QStringList{"ardenza_records_started", retests} << false;
    QTest::newRow("summary by day, since") << summary({.sinceMs = QueryStartMs}, SummaryGrouping::Day)
                                           << QStringList{"ardenza_records_started", retests} << false;
    QTest::newRow("summary by slot, station")
        << summary({.station = QStringLiteral("line-1")}, SummaryGrouping::Slot)
        << QStringList{"ardenza_records_station", retests} << false;
    QTest::newRow("summary by day, a unit") << summary({.unitId = QStringLiteral("A")}, SummaryGrouping::Day)
                                            << QStringList{"ardenza_records_unit"} << false;
    QTest::newRow("summary by day, everything") << summary({}, SummaryGrouping::Day) << QStringList{} << true;
}

// Prefixes of the query records' ids and the ids each must find: every
// LIKE wildcard taken as itself. The same on both stores.
inline void addIdPrefixRows()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    QStringList ids;
    for (const ModuleRecord& record : queryRecords())
        ids.append(record.id.toString(QUuid::WithoutBraces));
    ids.sort();
    const QString first = ids.first();
    QTest::newRow("the whole id") << first << 10 << QStringList{first};
    QTest::newRow("its first eight") << first.left(8) << 10 << QStringList{first};
    QTest::newRow("nothing: every id, in order, up to the limit") << QString() << 3 << ids.first(3);
    // Each would match the first id were it a wildcard.
    QTest::newRow("% is itself") << first.left(1) + "%" << 10 << QStringList{};
    QTest::newRow("_ is itself") << "_" + first.mid(1, 7) << 10 << QStringList{};
    QTest::newRow("a backslash is itself") << first.left(2) + "\\" << 10 << QStringList{};
    QTest::newRow("a quote is itself") << first.left(2) + "'" << 10 << QStringList{};
}

// The row's prefix asked of a store that holds the query records.
inline void compareIdsStartingWith(records::RecordStore& store)
{
    QFETCH(QString, prefix);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    records::StoreError error;
    const std::optional<QList<QUuid>> found = store.recordIdsStartingWith(prefix, limit, &error);
    QVERIFY2(found, qPrintable(error.message));
    QStringList ids;
    for (const QUuid& id : *found)
        ids.append(id.toString(QUuid::WithoutBraces));
    QCOMPARE(ids, expected);
}

} // namespace ardenza::testing

Q_DECLARE_METATYPE(ardenza::records::RecordFilter)
Q_DECLARE_METATYPE(ardenza::records::SummaryGrouping)
Q_DECLARE_METATYPE(ardenza::records::Statement)
