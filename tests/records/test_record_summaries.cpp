#include "QuerySamples.h"
#include "support/PostgresServer.h"
#include "support/RecordSamples.h"
#include "support/SchemaVersion2.h"
#include "support/SummaryReference.h"
#include "support/TestFolder.h"

#include "records/RecordStore.h"
#include "records/SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace ardenza::records;
using ardenza::testing::referenceSummary;

namespace {

using ardenza::testing::Minute;
constexpr qint64 Hour = 60 * Minute;

struct Sample {
    const char* unit;
    const char* station;
    RecordStatus status;
    const char* startedUtc; // ISO 8601
    double durationMs;
};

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
        record.slot = QStringLiteral("/dev/ttyUSB%1").arg(n % 2);
        if (n % 3 == 2)
            record.profilePath = record.profileSha256 = QString();
        records.append(record);
    }
    return records;
}

QString describe(const QList<SummaryRow>& rows)
{
    return ardenza::testing::describe(rows, 17).join(QLatin1Char('\n'));
}

// The store's tables made as version 2 made them, its records kept: no
// retests, which the next program to open it marks.
bool madeAsVersion2(const StoreLocation& location, QString* problem)
{
    const SqlDialect& dialect = dialectOf(location.kind);
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect.driver, QStringLiteral("downgrade"));
        db.setDatabaseName(location.kind == StoreKind::Sqlite ? location.path : location.database);
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        done = db.open();
        QSqlQuery query(db);
        for (const QString& statement : ardenza::testing::downgradeToVersion2(dialect))
            done = done && query.exec(statement);
        if (!done)
            *problem = db.lastError().text() + query.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("downgrade"));
    return done;
}

} // namespace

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

private:
    ardenza::testing::PostgresServer server_;
    ardenza::testing::TestFolder folder_;
    int stores_ = 0;
};

void TestRecordSummaries::initTestCase()
{
    QVERIFY2(server_.start(), qPrintable(server_.error()));
}

void TestRecordSummaries::summaries_equalTheRecordsOwn_data()
{
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<QList<int>>("late");    // stored after the rest, as from the spool
    QTest::addColumn<QList<int>>("removed"); // removed after all were stored

    using S = RecordStatus;
    QTest::newRow("duplicates from the spool, and a late first record")
        << QList<Sample>{{"A", "line-1", S::Passed, "2026-06-01T08:00:00Z", 1000},
                         {"A", "line-1", S::Failed, "2026-06-01T07:00:00Z", 1200},
                         {"B", "line-1", S::Passed, "2026-06-01T09:00:00Z", 1100},
                         {"C", "line-2", S::Passed, "2026-06-01T09:30:00Z", 900}}
        << QList<int>{1, 2, 2} << QList<int>{};
    QTest::newRow("a unit failing then passing, at another station")
        << QList<Sample>{{"A", "line-1", S::Failed, "2026-06-01T08:00:00Z", 1500},
                         {"A", "line-1", S::Passed, "2026-06-01T08:05:00Z", 1000},
                         {"B", "line-1", S::Failed, "2026-06-01T08:10:00Z", 1400},
                         {"B", "line-2", S::Passed, "2026-06-01T08:20:00Z", 1050},
                         {"C", "line-2", S::Differs, "2026-06-01T08:30:00Z", 1300},
                         {"C", "line-2", S::Differs, "2026-06-01T08:31:00Z", 1300}}
        << QList<int>{} << QList<int>{};
    QTest::newRow("a unit across two days")
        << QList<Sample>{{"A", "line-1", S::Passed, "2026-06-01T21:50:00Z", 1000},
                         {"A", "line-1", S::Failed, "2026-06-02T06:00:00Z", 1100},
                         {"A", "line-1", S::Passed, "2026-06-02T06:10:00Z", 1200},
                         {"B", "line-1", S::Failed, "2026-06-01T23:59:59.999Z", 1300},
                         {"B", "line-1", S::Passed, "2026-06-02T00:00:00Z", 1400}}
        << QList<int>{} << QList<int>{};
    QTest::newRow("interrupted records and records without a unit")
        << QList<Sample>{{"A", "line-1", S::Interrupted, "2026-06-01T08:00:00Z", 300},
                         {"A", "line-1", S::Passed, "2026-06-01T08:01:00Z", 1000},
                         {"B", "line-1", S::Passed, "2026-06-01T08:02:00Z", 1000},
                         {"B", "line-1", S::Interrupted, "2026-06-01T08:03:00Z", 200},
                         {"", "line-1", S::Passed, "2026-06-01T08:04:00Z", 1000.1},
                         {"", "line-1", S::Interrupted, "2026-06-01T08:05:00Z", 53.9},
                         {"", "line-2", S::Passed, "2026-06-01T08:05:00Z", 1045.5}}
        << QList<int>{5} << QList<int>{};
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
        << QList<int>{8} << QList<int>{0, 4, 8};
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
        << QList<int>{} << QList<int>{};
}

void TestRecordSummaries::summaries_equalTheRecordsOwn()
{
    QFETCH(QList<Sample>, samples);
    QFETCH(QList<int>, late);
    QFETCH(QList<int>, removed);
    const QList<ModuleRecord> stored = recordsOf(samples);
    QList<ModuleRecord> records;
    for (int n = 0; n < stored.size(); ++n)
        if (!removed.contains(n))
            records.append(stored.at(n));
    ++stores_;
    const QString database = QStringLiteral("summaries%1").arg(stores_);
    QString problem;
    const auto postgresStore = [&](const QString& name) {
        return server_.createDatabase(name) ? *StoreLocation::parse(server_.url(name), &problem)
                                            : StoreLocation{};
    };
    const auto sqliteStore = [&](const QString& name) {
        const QString path = folder_.path(name + QStringLiteral(".sqlite"));
        return StoreLocation{
            .kind = StoreKind::Sqlite, .text = QStringLiteral("sqlite:") + path, .path = path};
    };
    const QList<StoreLocation> upgraded{sqliteStore(database + QStringLiteral("v2")),
                                        postgresStore(database + QStringLiteral("v2"))};
    const QList<StoreLocation> locations =
        QList<StoreLocation>{sqliteStore(database), postgresStore(database)} + upgraded;
    for (const StoreLocation& location : locations) {
        QVERIFY2(location.kind != StoreKind::None, qPrintable(server_.error()));
        RecordStore store(location);
        StoreError error;
        for (int n = 0; n < stored.size(); ++n)
            if (!late.contains(n))
                QVERIFY2(store.insert(stored.at(n), &error), qPrintable(error.message));
        for (const int n : late)
            QVERIFY2(store.insert(stored.at(n), &error), qPrintable(error.message));
        for (const int n : removed)
            QVERIFY2(store.remove(stored.at(n).id, &error), qPrintable(error.message));
    }
    for (const StoreLocation& location : upgraded)
        QVERIFY2(madeAsVersion2(location, &problem), qPrintable(problem));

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
    };
    const QList<QByteArray> zones{"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"};
    for (const StoreLocation& location : locations) {
        RecordStore store(location);
        for (const auto& [filterName, filter] : filters)
            for (const QByteArray& zoneName : zones)
                for (const SummaryGrouping grouping :
                     {SummaryGrouping::Hour, SummaryGrouping::Day, SummaryGrouping::Station,
                      SummaryGrouping::Slot, SummaryGrouping::Profile}) {
                    const QTimeZone zone(zoneName);
                    QVERIFY(zone.isValid());
                    StoreError error;
                    const std::optional<QList<SummaryRow>> rows =
                        store.summary(filter, grouping, zone, &error);
                    QVERIFY2(rows, qPrintable(error.message));
                    const QString what = QStringLiteral("%1, %2, by %3, %4")
                                             .arg(location.displayText(), QLatin1String(filterName),
                                                  groupingName(grouping), QLatin1String(zoneName));
                    QCOMPARE(describe(*rows) + QLatin1Char('\n') + what,
                             describe(referenceSummary(records, filter, grouping, zone)) + QLatin1Char('\n') +
                                 what);
                }
    }
}

QTEST_GUILESS_MAIN(TestRecordSummaries)
#include "test_record_summaries.moc"
