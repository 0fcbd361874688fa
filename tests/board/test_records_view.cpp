/*
 * Checks RecordsView's HTTP answers against records stored in SQLite or, for some rows,
 * PostgreSQL. init gives every test a fresh SQLite file holding the query samples and a view on it
 * in UTC. Tests call list, summary and yields, and parse each reply's JSON body. They also change
 * the store, either through storeRecords and voidRecords or by SQL on a separate connection the
 * view is not told of. noteStored then tells the view what changed, and the tests check which kept
 * pages and summary groups it reads again and which it answers from what it kept.
 */
#include "BoardSamples.h"
#include "records/QuerySamples.h"

#include "board/FirstPassYields.h"
#include "board/RecordsView.h"
#include "support/PostgresServer.h"

#include "records/model/RecordFormat.h"
#include "records/store/RecordSchema.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace ardenza::board;
using ardenza::records::ModuleRecord;
using ardenza::testing::Minute;
using ardenza::testing::PostgresServer;
using ardenza::testing::QueryStartMs;

namespace {

QJsonObject jsonOf(const HttpReply& reply)
{
    // A body that is not a JSON object gives an empty object, so later lookups give empty values
    // rather than failing here.
    return QJsonDocument::fromJson(reply.body).object();
}

// Every page of the list of limit records each, newest first, as they came.
QList<QByteArray> pagesOf(RecordsView& view, int limit)
{
    // Asks pages until one says there is no more, each time passing the previous page's next as
    // before; the first request's before is empty.
    QList<QByteArray> pages;
    QString before;
    for (;;) {
        const HttpReply reply =
            view.list(QUrlQuery(QStringLiteral("limit=%1&before=%2").arg(limit).arg(before)));
        pages.append(reply.body);
        const QJsonObject list = jsonOf(reply);
        if (!list.value(QStringLiteral("more")).toBool())
            return pages;
        // next is percent-encoded before going into the query, so that no character of it, a plus
        // above all, is changed by decoding.
        before = QString::fromLatin1(QUrl::toPercentEncoding(list.value(QStringLiteral("next")).toString()));
    }
}

// "GROUP: records N, slowest MS" of each row.
QStringList figuresOf(const HttpReply& reply)
{
    // slowest_ms is read as a double, so a whole number of milliseconds prints without a fraction.
    QStringList figures;
    for (const QJsonValue& row : jsonOf(reply).value(QStringLiteral("rows")).toArray())
        figures.append(QStringLiteral("%1: records %2, slowest %3")
                           .arg(row.toObject().value(QStringLiteral("group")).toString())
                           .arg(row.toObject().value(QStringLiteral("records")).toInt())
                           .arg(row.toObject().value(QStringLiteral("slowest_ms")).toDouble()));
    return figures;
}

// A stretch of the yields' answer as "units U, first pass F, yield Y".
QString stretchText(const QJsonObject& yields, const char* stretch)
{
    const QJsonObject figures = yields.value(QLatin1String(stretch)).toObject();
    // A stretch with no units has a null yield, printed as none; otherwise three decimals, so 2 of
    // 3 prints 0.667.
    const QJsonValue yield = figures.value(QStringLiteral("first_pass_yield"));
    return QStringLiteral("units %1, first pass %2, yield %3")
        .arg(figures.value(QStringLiteral("units")).toInt())
        .arg(figures.value(QStringLiteral("first_pass")).toInt())
        .arg(yield.isNull() ? QStringLiteral("none") : QString::number(yield.toDouble(), 'f', 3));
}

// The statement run in a connection of the test's own, which the view is
// not told of: what it reads again shows the change.
bool changedBehind(const ardenza::records::StoreLocation& store, const QString& statement)
{
    // Stays false when the connection does not open or the statement fails.
    bool changed = false;
    {
        const bool postgres = store.kind == ardenza::records::StoreKind::Postgresql;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), QStringLiteral("behind"));
        // PostgreSQL is named by its database, SQLite by its file; host, port and user matter only
        // to PostgreSQL.
        db.setDatabaseName(postgres ? store.database : store.path);
        db.setHostName(store.host);
        db.setPort(store.port);
        db.setUserName(store.user);
        changed = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind"));
    return changed;
}

QStringList unitsOf(const QJsonObject& list)
{
    // A record without a unit gives an empty string, so joined pages show it as an empty name
    // between blanks.
    QStringList units;
    for (const QJsonValue& record : list.value(QStringLiteral("records")).toArray())
        units.append(record.toObject().value(QStringLiteral("unit_id")).toString());
    return units;
}

} // namespace

class TestRecordsView : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new temporary folder, store and view, so changes made by one test do not
    // reach the next.
    void init();
    void list_pages_followTheStartIndexToTheOldest();
    void list_recordsWrittenBefore_pagesAsANewView();
    void summary_keptUntilTheStoreChanges();
    void summary_ofKeptGroups_isTheStoresOwn_data();
    void summary_ofKeptGroups_isTheStoresOwn();
    void summary_pastGroupsReadOnce_againWhenARecordFallsInOrBefore_data();
    void summary_pastGroupsReadOnce_againWhenARecordFallsInOrBefore();
    void summary_byStation_refreshReadsTheStationsWithNewRecordsOnly_data();
    void summary_byStation_refreshReadsTheStationsWithNewRecordsOnly();
    void summary_inclusions_countTheirRecordsApart_data();
    void summary_inclusions_countTheirRecordsApart();
    void summary_withoutSince_coversToday();
    void summary_tooLong_refusedWithTheMost();
    void yields_todayAndTheLastHour_data();
    void yields_todayAndTheLastHour();
    void yields_lastHourOverMidnight_isOneStretch();
    void yields_inclusions_countTheirRecords();
    void zoneWhoseDayBeginsAt_beginsItThere_data();
    void zoneWhoseDayBeginsAt_beginsItThere();

private:
    // The view on the query records in a database of server, started here.
    bool viewOnPostgres(PostgresServer& server);

    // Owns the temporary folder, so the SQLite file is removed when the next init replaces it.
    std::unique_ptr<QTemporaryDir> folder_;
    ardenza::records::StoreLocation store_;
    std::unique_ptr<RecordsView> view_;
};

void TestRecordsView::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    store_ =
        ardenza::testing::storeAt(QStringLiteral("sqlite:") + folder_->filePath(QStringLiteral("r.sqlite")));
    ardenza::testing::storeRecords(store_, ardenza::testing::queryRecords());
    view_ = std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr);
}

bool TestRecordsView::viewOnPostgres(PostgresServer& server)
{
    // store_ and view_ from init are replaced only once the server is up and its database made.
    if (!server.start() || !server.createDatabase(QStringLiteral("view"))) {
        qWarning("%s", qPrintable(server.error()));
        return false;
    }
    store_ = ardenza::testing::storeAt(QStringLiteral("postgresql://%1@127.0.0.1:%2/view")
                                           .arg(QLatin1String(PostgresServer::User))
                                           .arg(server.port()));
    ardenza::testing::storeRecords(store_, ardenza::testing::queryRecords());
    view_ = std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr);
    return true;
}

void TestRecordsView::list_pages_followTheStartIndexToTheOldest()
{
    // Units by start: A A B C C D - -, the last two without a unit.
    QStringList pages;
    QString before;
    // At most four pages, so a list that never ends its paging cannot loop forever; the three
    // expected pages need no more.
    for (int page = 0; page < 4; ++page) {
        const QJsonObject list = jsonOf(view_->list(QUrlQuery(QStringLiteral("limit=3&before=") + before)));
        pages.append(unitsOf(list).join(QLatin1Char(' ')));
        // The last page says no more and has a null next.
        if (!list.value(QStringLiteral("more")).toBool()) {
            QVERIFY(list.value(QStringLiteral("next")).isNull());
            break;
        }
        before = QString::fromLatin1(QUrl::toPercentEncoding(list.value(QStringLiteral("next")).toString()));
    }
    // With 8 records and a limit of 3 the pages hold 3, 3 and 2 records; the first page's two
    // records without a unit show as blanks after D.
    QCOMPARE(pages, (QStringList{"D  ", "B C C", "A A"})); // each page oldest first
    // A before whose id is no id is refused with 400.
    QCOMPARE(view_->list(QUrlQuery(QStringLiteral("before=12,not-an-id"))).status, 400);
}

void TestRecordsView::list_recordsWrittenBefore_pagesAsANewView()
{
    // The first paging makes the view write out, and keep, every record once.
    pagesOf(*view_, 3); // every record written once
    ModuleRecord late = ardenza::testing::sampleRecord(62);
    // late starts between records already sent; newest starts after all of them.
    late.startedMs = QueryStartMs + 5 * Minute; // between the records written
    ModuleRecord newest = ardenza::testing::sampleRecord(63);
    newest.startedMs = QueryStartMs + 500 * Minute;
    ardenza::testing::storeRecords(store_, {late, newest});
    // Told that records were stored, the view pages again from the newest: 10 records give pages
    // of 3, 3, 3 and 1.
    view_->noteStored({}, true);
    const QList<QByteArray> pages = pagesOf(*view_, 3);
    QCOMPARE(pages.size(), 4);
    // A view made fresh on the same store must give byte for byte the same pages, so those kept
    // and those read anew agree.
    QCOMPARE(pages, pagesOf(*std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr), 3));

    // What it wrote is what it sends again: a record it has sent is read by its id alone.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("behind"));
        db.setDatabaseName(store_.path);
        QVERIFY(db.open());
        // Every stored message is changed behind the view, through a connection of the test's own.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE ardenza_records SET message = 'changed behind'")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind"));
    view_->noteStored({}, true);
    // The kept view sends the records as it first wrote them, while only a fresh view shows the
    // new message.
    QCOMPARE(pagesOf(*view_, 3), pages);
    QVERIFY(pagesOf(*std::make_unique<RecordsView>(store_, QTimeZone::utc(), nullptr), 3)
                .first()
                .contains("changed behind"));
}

void TestRecordsView::summary_keptUntilTheStoreChanges()
{
    // Two whole days holding the 7 sample records that start in them.
    const QUrlQuery question(QStringLiteral("by=day&since=2025-12-16T00:00:00Z&until=2025-12-18T00:00:00Z"));
    const QByteArray before = view_->summary(question).body;
    QVERIFY(before.contains("\"records\":7"));
    ModuleRecord late = ardenza::testing::sampleRecord(60);
    late.startedMs = QueryStartMs + 5 * Minute;
    // The late record falls inside the two days, yet the view is not told of it.
    ardenza::testing::storeRecords(store_, {late});
    // Until noteStored, the same kept body comes back unchanged.
    QCOMPARE(view_->summary(question).body, before); // every page that asks now costs no query
    view_->noteStored({}, true);
    // Once told, the summary is read again and counts the late record.
    QVERIFY(view_->summary(question).body.contains("\"records\":8"));
}

void TestRecordsView::summary_ofKeptGroups_isTheStoresOwn_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<ardenza::records::RecordFilter>("filter");
    QTest::addColumn<ardenza::records::SummaryGrouping>("grouping");

    using ardenza::records::SummaryGrouping;
    // midnight is 480 minutes before QueryStartMs, so the samples start at 08:00 of their UTC day.
    const qint64 day = 1440 * Minute;
    const qint64 midnight = QueryStartMs - 480 * Minute;
    QTest::newRow("days, whole") << QStringLiteral("by=day&since=2025-12-15&until=2025-12-18")
                                 << QByteArray("UTC")
                                 << ardenza::records::RecordFilter{.sinceMs = midnight - day,
                                                                   .untilMs = midnight + 2 * day}
                                 << SummaryGrouping::Day;
    // since 08:15 and until 09:30 the next day cut the first and last day groups short.
    QTest::newRow("days, both ends cut")
        << QStringLiteral("by=day&since=2025-12-16T08:15:00Z&until=2025-12-17T09:30:00Z") << QByteArray("UTC")
        << ardenza::records::RecordFilter{.sinceMs = QueryStartMs + 15 * Minute,
                                          .untilMs = QueryStartMs + 1530 * Minute}
        << SummaryGrouping::Day;
    QTest::newRow("hours of a station, cut")
        << QStringLiteral("by=hour&station=line-2&since=2025-12-16T08:45:00Z&until=2025-12-16T12:00:00Z")
        << QByteArray("UTC")
        << ardenza::records::RecordFilter{.sinceMs = QueryStartMs + 45 * Minute,
                                          .untilMs = QueryStartMs + 240 * Minute,
                                          .station = QStringLiteral("line-2")}
        << SummaryGrouping::Hour;
    // Asia/Kolkata is at +05:30, so its hours begin at half past the UTC hour and 08:00Z falls
    // mid-hour.
    QTest::newRow("hours of half an hour's zone")
        << QStringLiteral("by=hour&since=2025-12-16T08:00:00Z&until=2025-12-16T11:00:00Z")
        << QByteArray("Asia/Kolkata")
        << ardenza::records::RecordFilter{.sinceMs = QueryStartMs, .untilMs = QueryStartMs + 180 * Minute}
        << SummaryGrouping::Hour;
}

void TestRecordsView::summary_ofKeptGroups_isTheStoresOwn()
{
    QFETCH(QString, question);
    QFETCH(QByteArray, zone);
    QFETCH(ardenza::records::RecordFilter, filter);
    QFETCH(ardenza::records::SummaryGrouping, grouping);
    RecordsView view(store_, QTimeZone(zone), nullptr);
    // The store is asked directly with the filter and grouping the question should come to, giving
    // the rows the view must match.
    ardenza::records::RecordStore store(store_);
    ardenza::records::StoreError error;
    const auto rows = store.summary(filter, grouping, QTimeZone(zone), &error);
    QVERIFY2(rows, qPrintable(error.message));
    // An empty answer would make the comparison prove nothing.
    QVERIFY(!rows->isEmpty());
    const QJsonArray expected = ardenza::records::summaryJson(*rows);
    // Read from the store, then put together from the groups kept.
    for (int time = 0; time < 2; ++time) {
        QCOMPARE(jsonOf(view.summary(QUrlQuery(question))).value(QStringLiteral("rows")).toArray(), expected);
        view.noteStored({}, false);
    }
}

void TestRecordsView::summary_pastGroupsReadOnce_againWhenARecordFallsInOrBefore_data()
{
    QTest::addColumn<bool>("postgres");
    // Both rows run the same steps; only the store and the way it spots changed records differ.
    QTest::newRow("SQLite, by row number") << false;
    QTest::newRow("PostgreSQL, by the ids it tells") << true;
}

void TestRecordsView::summary_pastGroupsReadOnce_againWhenARecordFallsInOrBefore()
{
    QFETCH(bool, postgres);
    PostgresServer server;
    // Without PostgreSQL the view from init on SQLite is used; a server that cannot start fails
    // the row.
    if (postgres)
        QVERIFY(viewOnPostgres(server));
    const auto changeBehind = [&](const QString& statement) { return changedBehind(store_, statement); };
    const QUrlQuery hours(QStringLiteral("by=hour&since=2025-12-16T08:00:00Z&until=2025-12-16T11:00:00Z"));
    // The samples between 08:00 and 11:00 fall into two hours.
    const QStringList first{"2025-12-16 08:00: records 4, slowest 1300",
                            "2025-12-16 09:00: records 3, slowest 1600"};
    QCOMPARE(figuresOf(view_->summary(hours)), first);

    // Changed behind the board's back: what it has read, it does not read again.
    QVERIFY(changeBehind(QStringLiteral("UPDATE ardenza_records SET duration_ms = duration_ms + 50000")));
    view_->noteStored({}, false);
    QCOMPARE(figuresOf(view_->summary(hours)), first);
    // since a second later cuts the first hour, which is read again; the other is kept.
    QCOMPARE(figuresOf(view_->summary(
                 QUrlQuery(QStringLiteral("by=hour&since=2025-12-16T08:00:01Z&until=2025-12-16T11:00:00Z")))),
             (QStringList{"2025-12-16 08:00: records 3, slowest 51300",
                          "2025-12-16 09:00: records 3, slowest 1600"}));

    // A late record at 09:45: its hour and the later ones are read again, not the one before.
    ModuleRecord late = ardenza::testing::sampleRecord(70);
    // 105 minutes after 08:00 is 09:45. Its hour is read again with the new durations, so 1600 +
    // 50000 = 51600 is the slowest there, not the late record's 2000.
    late.startedMs = QueryStartMs + 105 * Minute;
    late.durationMs = 2000;
    ardenza::testing::storeRecords(store_, {late});
    // Naming the stored id is what makes the view read that hour and the later ones again.
    view_->noteStored({ardenza::records::schema::idText(late.id)}, false);
    QCOMPARE(figuresOf(view_->summary(hours)), (QStringList{"2025-12-16 08:00: records 4, slowest 1300",
                                                            "2025-12-16 09:00: records 4, slowest 51600"}));
    // A record voided is a change of its hour too: the first hour is read again, without it.
    {
        ardenza::records::RecordStore store(store_);
        ardenza::records::StoreError error;
        // Voiding by the store's own call, then naming the voided id, makes its hour read again
        // without it: 4 records become 3.
        QVERIFY2(store.voidRecords({ardenza::testing::sampleId(1)}, {QStringLiteral("qa"), QueryStartMs, {}},
                                   &error),
                 qPrintable(error.message));
    }
    view_->noteStored({ardenza::records::schema::idText(ardenza::testing::sampleId(1))}, false);
    QCOMPARE(figuresOf(view_->summary(hours)), (QStringList{"2025-12-16 08:00: records 3, slowest 51300",
                                                            "2025-12-16 09:00: records 4, slowest 51600"}));
    // Told of records it cannot name, a PostgreSQL store's view reads everything again.
    QVERIFY(changeBehind(QStringLiteral("UPDATE ardenza_records SET duration_ms = duration_ms + 1")));
    // With true and no ids, the PostgreSQL view reads all groups again and shows the extra
    // millisecond. The SQLite view, per its row's name, goes by row number, and the update adds no
    // rows, so it keeps 51300.
    view_->noteStored({}, true);
    QCOMPARE(figuresOf(view_->summary(hours)).first(),
             postgres ? QStringLiteral("2025-12-16 08:00: records 3, slowest 51301")
                      : QStringLiteral("2025-12-16 08:00: records 3, slowest 51300"));
}

void TestRecordsView::summary_byStation_refreshReadsTheStationsWithNewRecordsOnly_data()
{
    // The same two rows: SQLite and PostgreSQL.
    summary_pastGroupsReadOnce_againWhenARecordFallsInOrBefore_data();
}

void TestRecordsView::summary_byStation_refreshReadsTheStationsWithNewRecordsOnly()
{
    QFETCH(bool, postgres);
    PostgresServer server;
    if (postgres)
        QVERIFY(viewOnPostgres(server));
    // As the page asks its table: the chart's since, until now.
    const auto stationsUntil = [&](qint64 untilMinute) {
        return figuresOf(view_->summary(
            QUrlQuery(QStringLiteral("by=station&since=2025-12-16&until=%1")
                          .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                              ardenza::records::utcText(QueryStartMs + untilMinute * Minute)))))));
    };
    const QStringList first{"line-1: records 3, slowest 1200", "line-2: records 4, slowest 1600"};
    // At 10:00 the two stations hold 3 and 4 records.
    QCOMPARE(stationsUntil(120), first);
    // Changed behind the board's back: a refresh reads none of it again.
    QVERIFY(changedBehind(store_,
                          QStringLiteral("UPDATE ardenza_records SET duration_ms = duration_ms + 50000")));
    view_->noteStored({}, false);
    // The durations changed behind the view, and until moved on by a minute: the kept stations are
    // answered unchanged.
    QCOMPARE(stationsUntil(121), first);

    // A record of line-2 since the last until: its station alone is read again.
    ModuleRecord next = ardenza::testing::sampleRecord(70);
    next.station = QStringLiteral("line-2");
    // 125 minutes after 08:00, after the previous until of 10:00.
    next.startedMs = QueryStartMs + 125 * Minute;
    ardenza::testing::storeRecords(store_, {next});
    view_->noteStored({ardenza::records::schema::idText(next.id)}, false);
    // Only line-2 is read again, so its 5 records show the changed durations while line-1 keeps
    // its old 1200.
    QCOMPARE(stationsUntil(130),
             (QStringList{"line-1: records 3, slowest 1200", "line-2: records 5, slowest 51600"}));

    // A late one, before the time read: every station again.
    ModuleRecord late = ardenza::testing::sampleRecord(71);
    // At 08:05, before the time already read, so the whole summary is read again: line-1 now shows
    // 1200 + 50000.
    late.startedMs = QueryStartMs + 5 * Minute;
    ardenza::testing::storeRecords(store_, {late});
    view_->noteStored({ardenza::records::schema::idText(late.id)}, false);
    QCOMPARE(stationsUntil(131),
             (QStringList{"line-1: records 4, slowest 51200", "line-2: records 5, slowest 51600"}));
}

void TestRecordsView::summary_inclusions_countTheirRecordsApart_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("by hour, its groups kept") << "hour";
    QTest::newRow("by station, kept whole") << "station";
}

// Each answer kept under its own inclusions: asked one way, then the other, then again.
void TestRecordsView::summary_inclusions_countTheirRecordsApart()
{
    QFETCH(QString, by);
    ModuleRecord trial = ardenza::testing::sampleRecord(80);
    // The trial record starts at 08:15, inside the two hours asked.
    trial.startedMs = QueryStartMs + 15 * Minute;
    trial.trial = true;
    ardenza::testing::storeRecords(store_, {trial});
    {
        ardenza::records::RecordStore store(store_);
        ardenza::records::StoreError error;
        QVERIFY2(store.voidRecords({ardenza::testing::sampleId(1)}, {QStringLiteral("qa"), QueryStartMs, {}},
                                   &error),
                 qPrintable(error.message));
    }
    // Adds up the records of every row for the given inclusions, appended to the same two hours.
    const auto recordsWith = [&](const QString& inclusions) {
        int records = 0;
        for (const QJsonValue& row :
             jsonOf(
                 view_->summary(QUrlQuery(QStringLiteral("by=%1&since=2025-12-16T08:00:00Z&until=2025-12-16T"
                                                         "10:00:00Z%2")
                                              .arg(by, inclusions))))
                 .value(QStringLiteral("rows"))
                 .toArray())
            records += row.toObject().value(QStringLiteral("records")).toInt();
        return records;
    };
    // Asked twice, so the second round is answered from what was kept and must still keep the four
    // answers apart.
    for (int time = 0; time < 2; ++time) {
        // 7 sample records in the two hours, less the voided one, give 6; either inclusion adds
        // its one record, both add two.
        QCOMPARE(recordsWith(QString()), 6);
        QCOMPARE(recordsWith(QStringLiteral("&include-trial=yes")), 7);
        QCOMPARE(recordsWith(QStringLiteral("&include-void=yes")), 7);
        QCOMPARE(recordsWith(QStringLiteral("&include-trial=yes&include-void=yes")), 8);
    }
}

void TestRecordsView::summary_withoutSince_coversToday()
{
    ModuleRecord now = ardenza::testing::sampleRecord(61);
    // The record starts now, so it falls in today whatever the date the test runs.
    now.startedMs = QDateTime::currentMSecsSinceEpoch();
    ardenza::testing::storeRecords(store_, {now});
    const QJsonObject summary = jsonOf(view_->summary(QUrlQuery(QStringLiteral("by=hour"))));
    const QDateTime until =
        QDateTime::fromString(summary.value(QStringLiteral("until")).toString(), Qt::ISODateWithMs);
    // With no until, the summary ends at the view's now, within a minute of the clock read here.
    QVERIFY(until.msecsTo(QDateTime::currentDateTimeUtc()) < 60000);
    // The summary starts at the start of until's UTC day, the view's zone.
    QCOMPARE(summary.value(QStringLiteral("since")).toString(),
             until.date().startOfDay(Qt::UTC).toString(Qt::ISODateWithMs));
    const QJsonArray rows = summary.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 1); // the samples of a year ago are not in it
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("records")).toInt(), 1);
}

void TestRecordsView::summary_tooLong_refusedWithTheMost()
{
    const HttpReply reply = view_->summary(
        QUrlQuery(QStringLiteral("by=hour&since=2025-11-01T00:00:00Z&until=2025-12-18T00:00:00Z")));
    QCOMPARE(reply.status, 400);
    QCOMPARE(jsonOf(reply).value(QStringLiteral("error")).toString(),
             QStringLiteral("since, until: a summary by hour covers at most 31 days"));
}

void TestRecordsView::yields_todayAndTheLastHour_data()
{
    QTest::addColumn<QString>("station"); // empty: all of them
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("lastHour");

    // At 09:31 of the samples' first day: today A B C D and a record without
    // a unit, first time B D and it; the last hour from 08:31 C D and it,
    // C's there a retest.
    QTest::newRow("every station") << QString() << "units 5, first pass 3, yield 0.600"
                                   << "units 3, first pass 2, yield 0.667";
    QTest::newRow("line-1") << "line-1"
                            << "units 2, first pass 1, yield 0.500"
                            << "units 0, first pass 0, yield none";
    QTest::newRow("line-2") << "line-2"
                            << "units 3, first pass 2, yield 0.667"
                            << "units 3, first pass 2, yield 0.667";
}

void TestRecordsView::yields_todayAndTheLastHour()
{
    QFETCH(QString, station);
    // 91 minutes after 08:00 is 09:31, so the last hour runs from 08:31.
    const qint64 nowMs = QueryStartMs + 91 * Minute;
    const QJsonObject yields =
        jsonOf(view_->yields({}, station.isEmpty() ? std::nullopt : std::optional(station), nowMs));
    QTEST(stretchText(yields, "today"), "today");
    QTEST(stretchText(yields, "last_hour"), "lastHour");
    QCOMPARE(yields.value(QStringLiteral("station")),
             station.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(station));
    // Today starts at the start of the UTC day holding now.
    QCOMPARE(yields.value(QStringLiteral("today")).toObject().value(QStringLiteral("since")).toString(),
             QStringLiteral("2025-12-16T00:00:00.000Z"));
    const QJsonObject lastHour = yields.value(QStringLiteral("last_hour")).toObject();
    QCOMPARE(lastHour.value(QStringLiteral("since")).toString(), QStringLiteral("2025-12-16T08:31:00.000Z"));
    QCOMPARE(lastHour.value(QStringLiteral("until")).toString(), QStringLiteral("2025-12-16T09:31:00.000Z"));
}

// Just after midnight, by the board's days the last hour would be two
// groups whose units cannot be added: X failed before midnight and passed
// after it, beside Y's first pass.
void TestRecordsView::yields_lastHourOverMidnight_isOneStretch()
{
    using ardenza::records::RecordStatus;
    // One late record: its unit, its start in minutes from midnight and its status.
    struct Late {
        const char* unit;
        int minutes; // from midnight
        RecordStatus status;
    };
    constexpr std::array<Late, 3> late{
        {{"X", -10, RecordStatus::Failed}, {"Y", 5, RecordStatus::Passed}, {"X", 10, RecordStatus::Passed}}};
    // 16 hours after 08:00 is the next midnight.
    const qint64 midnightMs = QueryStartMs + 16 * 60 * Minute; // 2025-12-17T00:00Z
    QList<ModuleRecord> records;
    for (const Late& row : late) {
        // Each record gets its own sample number, 60, 75 and 80, so no two share an id.
        ModuleRecord record = ardenza::testing::sampleRecord(70 + row.minutes);
        record.unitId = QLatin1String(row.unit);
        record.status = row.status;
        record.startedMs = midnightMs + row.minutes * Minute;
        records.append(record);
    }
    ardenza::testing::storeRecords(store_, records);
    // Now is 00:20, so the last hour from 23:20 holds all three records.
    const QJsonObject yields = jsonOf(view_->yields({}, std::nullopt, midnightMs + 20 * Minute));
    // X and Y are 2 units and only Y passed first time, so the yield is 1 / 2 = 0.5.
    QCOMPARE(stretchText(yields, "last_hour"), QStringLiteral("units 2, first pass 1, yield 0.500"));
    QCOMPARE(stretchText(yields, "today"), QStringLiteral("units 2, first pass 1, yield 0.500"));
}

// The record without a unit, line-2's at 09:30, voided: out of both
// stretches unless brought back.
void TestRecordsView::yields_inclusions_countTheirRecords()
{
    {
        ardenza::records::RecordStore store(store_);
        ardenza::records::StoreError error;
        // Voids sample 6, the record without a unit, by the store's own call.
        QVERIFY2(store.voidRecords({ardenza::testing::sampleId(6)}, {QStringLiteral("qa"), QueryStartMs, {}},
                                   &error),
                 qPrintable(error.message));
    }
    const qint64 nowMs = QueryStartMs + 91 * Minute;
    const auto yieldsWith = [&](const QString& query) {
        return view_->yields(QUrlQuery(query), std::nullopt, nowMs);
    };
    // Asked twice, so the second round comes from what the view kept and must still tell the two
    // inclusions apart.
    for (int time = 0; time < 2; ++time) {
        const QJsonObject without = jsonOf(yieldsWith(QString()));
        // Without the voided record today loses a unit and a first pass: 2 of 4, against 3 of 5
        // with it.
        QCOMPARE(stretchText(without, "today"), QStringLiteral("units 4, first pass 2, yield 0.500"));
        QCOMPARE(stretchText(without, "last_hour"), QStringLiteral("units 2, first pass 1, yield 0.500"));
        const QJsonObject with = jsonOf(yieldsWith(QStringLiteral("include-void=yes")));
        QCOMPARE(stretchText(with, "today"), QStringLiteral("units 5, first pass 3, yield 0.600"));
        QCOMPARE(stretchText(with, "last_hour"), QStringLiteral("units 3, first pass 2, yield 0.667"));
    }
    // yields accepts only the inclusions, so since is refused with 400 and the list of what is
    // accepted.
    const HttpReply refused = yieldsWith(QStringLiteral("since=2025-12-16"));
    QCOMPARE(refused.status, 400);
    QCOMPARE(jsonOf(refused).value(QStringLiteral("error")).toString(),
             QStringLiteral("'since' is not a parameter here; these are: include-trial, include-void"));
}

void TestRecordsView::zoneWhoseDayBeginsAt_beginsItThere_data()
{
    QTest::addColumn<QDateTime>("at");
    // The rows run through one UTC day, before, at and after 14:00, where by their names the
    // offset that makes each second midnight changes side.
    QTest::newRow("midnight UTC") << QDateTime(QDate(2026, 12, 18), QTime(0, 0), Qt::UTC);
    QTest::newRow("a second before 14:00") << QDateTime(QDate(2026, 12, 18), QTime(13, 59, 59), Qt::UTC);
    QTest::newRow("14:00, offsets change side") << QDateTime(QDate(2026, 12, 18), QTime(14, 0), Qt::UTC);
    QTest::newRow("a second before midnight") << QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("with milliseconds") << QDateTime(QDate(2026, 12, 18), QTime(9, 30, 12, 345), Qt::UTC);
}

void TestRecordsView::zoneWhoseDayBeginsAt_beginsItThere()
{
    QFETCH(QDateTime, at);
    // The zone must put local midnight at the given instant.
    const QTimeZone zone = zoneWhoseDayBeginsAt(at.toMSecsSinceEpoch());
    QVERIFY(zone.isValid());
    const QDateTime local = at.toTimeZone(zone);
    // Local time is midnight in whole seconds, while the instant's milliseconds stay as they are.
    QCOMPARE(local.time(), QTime(0, 0, 0, at.time().msec()));
    // A day from that second on, less a millisecond, is the same day.
    QCOMPARE(local.addMSecs(24 * 3600000 - 1 - at.time().msec()).date(), local.date());
}

QTEST_GUILESS_MAIN(TestRecordsView)
#include "test_records_view.moc"
