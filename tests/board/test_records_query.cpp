/*
 * Checks RecordsQuery::parse, which turns a URL query into a record filter and grouping for a
 * list, CSV or summary question, or returns nothing and fills the error text. Rows that parse are
 * compared through describe, which prints the set conditions in a fixed order; rows that fail are
 * compared by their exact message. This parser defaults to grouping by hour for every question,
 * and its limit stops at 1000.
 */
#include "board/RecordsQuery.h"

#include <QTest>

using namespace ardenza::board;
using ardenza::records::RecordFilter;

namespace {

// Prints only the conditions that are set, always in this order and ending with the grouping, so a
// row's text does not depend on the order of the query's fields.
QString describe(const RecordsQuery& query)
{
    const RecordFilter& f = query.filter;
    QStringList parts;
    if (f.sinceMs)
        parts.append(QStringLiteral("since %1").arg(*f.sinceMs));
    if (f.untilMs)
        parts.append(QStringLiteral("until %1").arg(*f.untilMs));
    if (f.station)
        parts.append(QStringLiteral("station '%1'").arg(*f.station));
    if (f.unitId)
        parts.append(QStringLiteral("unit '%1'").arg(*f.unitId));
    if (f.status)
        parts.append(QStringLiteral("status %1").arg(ardenza::records::statusName(*f.status)));
    if (f.limit)
        parts.append(QStringLiteral("limit %1").arg(*f.limit));
    parts.append(QStringLiteral("by %1").arg(ardenza::records::groupingName(query.grouping)));
    return parts.join(QLatin1String(", "));
}

} // namespace

Q_DECLARE_METATYPE(RecordsQuestion)

class TestRecordsQuery : public QObject {
    Q_OBJECT
private slots:
    void parse_givesTheFilter_data();
    void parse_givesTheFilter();
    void parse_namesWhatIsWrong_data();
    void parse_namesWhatIsWrong();
};

void TestRecordsQuery::parse_givesTheFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<RecordsQuestion>("question");
    QTest::addColumn<QString>("filter");

    // A list with no fields gets a limit of 200; CSV gets none, and both are grouped by hour.
    QTest::newRow("list, nothing") << "" << RecordsQuestion::List << "limit 200, by hour";
    QTest::newRow("csv, nothing") << "" << RecordsQuestion::Csv << "by hour";
    QTest::newRow("every field") << "since=2025-12-16T08:00:00Z&until=2025-12-16T09:00:00.500Z&station=line-"
                                    "1&unit=A&status=failed&limit=5"
                                 << RecordsQuestion::List
                                 << "since 1765872000000, until 1765875600500, station 'line-1', unit 'A', "
                                    "status failed, limit 5, by hour";
    // The plus of the offset is percent-encoded, since a bare plus reads as a blank; 09:00+01:00
    // gives the same milliseconds as 08:00Z above.
    QTest::newRow("an offset") << "since=2025-12-16T09:00:00%2B01:00" << RecordsQuestion::Csv
                               << "since 1765872000000, by hour";
    QTest::newRow("empty fields are no condition")
        << "station=&unit=&status=&since=" << RecordsQuestion::List << "limit 200, by hour";
    QTest::newRow("text as it is") << "station=line%20%221%22%3B%3Cscript%3E&unit=%C3%A9"
                                   << RecordsQuestion::Csv
                                   << "station 'line \"1\";<script>', unit '\u00e9', by hour";
    QTest::newRow("summary per day") << "by=day&station=line-2" << RecordsQuestion::Summary
                                     << "station 'line-2', by day";
    // 1000 is the highest limit accepted here; 1001 is refused below.
    QTest::newRow("highest limit") << "limit=1000" << RecordsQuestion::List << "limit 1000, by hour";
}

void TestRecordsQuery::parse_givesTheFilter()
{
    QFETCH(QString, query);
    QFETCH(RecordsQuestion, question);
    QFETCH(QString, filter);

    QString error;
    const std::optional<RecordsQuery> parsed = RecordsQuery::parse(QUrlQuery(query), question, &error);
    // On failure the error text becomes the check's message.
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(describe(*parsed), filter);
}

void TestRecordsQuery::parse_namesWhatIsWrong_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<RecordsQuestion>("question");
    QTest::addColumn<QString>("message");

    // Each message names the field, then quotes the bad value in single quotes.
    QTest::newRow("no time") << "since=yesterday" << RecordsQuestion::List
                             << "since: 'yesterday' is not a time in ISO 8601, such as 2026-12-16T08:00:00Z";
    QTest::newRow("no status") << "status=broken" << RecordsQuestion::List
                               << "status: 'broken' is none of passed, differs, failed, interrupted";
    // Zero and 1001 fall just outside the accepted range of 1 to 1000.
    QTest::newRow("limit zero") << "limit=0" << RecordsQuestion::List
                                << "limit: '0' is not a number from 1 to 1000";
    QTest::newRow("limit too high") << "limit=1001" << RecordsQuestion::Csv
                                    << "limit: '1001' is not a number from 1 to 1000";
    QTest::newRow("no grouping") << "by=week" << RecordsQuestion::Summary
                                 << "by: 'week' is none of hour, day, station, slot, profile";
    // The message lists the fields this question accepts, here those of a list.
    QTest::newRow("unknown")
        << "colour=red" << RecordsQuestion::List
        << "'colour' is not a parameter here; these are: since, until, station, unit, status, "
           "limit";
    // A summary accepts since, until, station and by only; status is refused though well formed.
    QTest::newRow("status in a summary")
        << "status=passed" << RecordsQuestion::Summary
        << "'status' is not a parameter here; these are: since, until, station, by";
    // A field given twice is refused, not settled by taking one of the values.
    QTest::newRow("twice") << "station=a&station=b" << RecordsQuestion::List << "station: given twice";
}

void TestRecordsQuery::parse_namesWhatIsWrong()
{
    QFETCH(QString, query);
    QFETCH(RecordsQuestion, question);
    QFETCH(QString, message);

    QString error;
    QVERIFY(!RecordsQuery::parse(QUrlQuery(query), question, &error));
    QCOMPARE(error, message);
}

QTEST_GUILESS_MAIN(TestRecordsQuery)
#include "test_records_query.moc"
