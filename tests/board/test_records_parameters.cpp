/*
 * Checks RecordsParameters::parse and boundSummary. parse turns a URL query into the record filter
 * and grouping for a list, CSV or summary question, reading times in a given zone, or returns
 * nothing and fills the error text. Each row is compared through describe, which prints the parsed
 * criteria in a fixed order. The boundSummary rows parse a summary query in a named zone, then
 * close its span against a fixed now. They compare the resulting since and until in UTC, or the
 * error given instead.
 */
#include "board/RecordsParameters.h"

#include <QDateTime>
#include <QTest>

using namespace ardenza::board;
using ardenza::records::RecordFilter;

namespace {

// Prints only the conditions that are set, always in this order and always ending with the
// grouping, so a row's expected text does not depend on the order of the query's fields.
QString describe(const RecordsParameters& parameters)
{
    const RecordFilter& f = parameters.criteria.filter;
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
    if (f.before)
        parts.append(QStringLiteral("before %1 %2")
                         .arg(f.before->startedMs)
                         .arg(f.before->id.toString(QUuid::WithoutBraces)));
    if (f.limit)
        parts.append(QStringLiteral("limit %1").arg(*f.limit));
    if (f.includeTrial)
        parts.append(QStringLiteral("trial too"));
    if (f.includeVoid)
        parts.append(QStringLiteral("void too"));
    // The grouping is always printed, so the defaults of each question show up as well: day for
    // lists and CSV, hour for summaries.
    parts.append(QStringLiteral("by %1").arg(ardenza::records::groupingName(parameters.criteria.grouping)));
    return parts.join(QLatin1String(", "));
}

} // namespace

Q_DECLARE_METATYPE(RecordsQuestion)

class TestRecordsParameters : public QObject {
    Q_OBJECT
private slots:
    void parse_givesTheFilter_data();
    void parse_givesTheFilter();
    void parse_namesWhatIsWrong_data();
    void parse_namesWhatIsWrong();
    void boundSummary_givesTheSpan_data();
    void boundSummary_givesTheSpan();
};

void TestRecordsParameters::parse_givesTheFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<RecordsQuestion>("question");
    QTest::addColumn<QString>("filter");

    // With no fields, a list still gets a limit of 200, while CSV and summary get none.
    QTest::newRow("list, nothing") << "" << RecordsQuestion::List << "limit 200, by day";
    QTest::newRow("csv, nothing") << "" << RecordsQuestion::Csv << "by day";
    QTest::newRow("summary, nothing") << "" << RecordsQuestion::Summary << "by hour";
    // Both ends are kept to the millisecond: until, at 09:00:00.500Z, is 1765875600500, which is
    // 3600500 ms after since's 1765872000000.
    QTest::newRow("every field") << "since=2025-12-16T08:00:00Z&until=2025-12-16T09:00:00.500Z&station=line-"
                                    "1&unit=A&status=failed&limit=5"
                                 << RecordsQuestion::List
                                 << "since 1765872000000, until 1765875600500, station 'line-1', unit 'A', "
                                    "status failed, limit 5, by day";
    // The plus of the offset is percent-encoded, because a bare plus in a query reads as a blank.
    // 09:00+01:00 is 08:00Z, so this gives the same milliseconds as the row above.
    QTest::newRow("an offset") << "since=2025-12-16T09:00:00%2B01:00" << RecordsQuestion::Csv
                               << "since 1765872000000, by day";
    // An empty value sets no condition and is not an error, even for status and since, which would
    // refuse an unknown word.
    QTest::newRow("empty fields are no condition")
        << "station=&unit=&status=&since=" << RecordsQuestion::List << "limit 200, by day";
    // Percent-decoded text is kept as it is, quotes and angle brackets included, and %C3%A9
    // decodes as UTF-8 to one character.
    QTest::newRow("text as it is") << "station=line%20%221%22%3B%3Cscript%3E&unit=%C3%A9"
                                   << RecordsQuestion::Csv
                                   << "station 'line \"1\";<script>', unit '\u00e9', by day";
    // A bare date as until means the end of that day: until 1797465600000 is since 1797379200000
    // plus 86400000, one whole day.
    QTest::newRow("a day: until its end") << "since=2026-12-16&until=2026-12-16" << RecordsQuestion::Csv
                                          << "since 1797379200000, until 1797465600000, by day";
    QTest::newRow("a blank as a form sends it")
        << "unit=A+1&station=line+2" << RecordsQuestion::Csv << "station 'line 2', unit 'A 1', by day";
    QTest::newRow("a plus as a form sends it")
        << "unit=A%2B1" << RecordsQuestion::Csv << "unit 'A+1', by day";
    // The plus decodes to a blank, and a date and time split by a blank is accepted: 08:30 is
    // 30600000 ms after the day's start of 1797379200000, giving 1797409800000.
    QTest::newRow("a date and time with a blank")
        << "since=2026-12-16+08:30" << RecordsQuestion::Csv << "since 1797409800000, by day";
    QTest::newRow("summary per day") << "by=day&station=line-2" << RecordsQuestion::Summary
                                     << "station 'line-2', by day";
    // 100000 is the highest limit accepted; one more is refused by a row of
    // parse_namesWhatIsWrong.
    QTest::newRow("highest limit") << "limit=100000" << RecordsQuestion::List << "limit 100000, by day";
    // A page's end is its start time in milliseconds and the record id, split by a comma; parse
    // keeps both, and the list keeps its default limit.
    QTest::newRow("the next page")
        << "before=1765872000000,1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a" << RecordsQuestion::List
        << "before 1765872000000 1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a, limit 200, by day";
    // Only the word yes includes trial or voided records; no, like an empty value, leaves them
    // out.
    QTest::newRow("list, trial and void in") << "include-trial=yes&include-void=yes" << RecordsQuestion::List
                                             << "limit 200, trial too, void too, by day";
    QTest::newRow("csv, trial in") << "include-trial=yes&include-void=no" << RecordsQuestion::Csv
                                   << "trial too, by day";
    QTest::newRow("summary, void in")
        << "by=station&include-void=yes" << RecordsQuestion::Summary << "void too, by station";
    QTest::newRow("an empty inclusion leaves them out")
        << "include-trial=&include-void=" << RecordsQuestion::Summary << "by hour";
}

void TestRecordsParameters::parse_givesTheFilter()
{
    QFETCH(QString, query);
    QFETCH(RecordsQuestion, question);
    QFETCH(QString, filter);

    QString error;
    const std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(QUrlQuery(query), question, QTimeZone::utc(), &error);
    // On failure the error text becomes the check's message, so a failing row shows why it was
    // refused.
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(describe(*parsed), filter);
}

void TestRecordsParameters::parse_namesWhatIsWrong_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<RecordsQuestion>("question");
    QTest::addColumn<QString>("message");

    // The message quotes the bad value and lists every form a time can take.
    QTest::newRow("no time") << "since=yesterday" << RecordsQuestion::List
                             << "since \"yesterday\" is no TIME: write an ISO 8601 date (2026-12-16) or date "
                                "and time (2026-12-16T08:30, 2026-12-16 08:30:15, 2026-12-16T07:30:00Z, "
                                "2026-12-16T08:30+01:00)";
    // until must come after since; as the row shows, the message names both dates as they were
    // written.
    QTest::newRow("until before since") << "since=2026-12-16&until=2026-12-15" << RecordsQuestion::Csv
                                        << "until 2026-12-15 is not after since 2026-12-16";
    QTest::newRow("no status") << "status=broken" << RecordsQuestion::List
                               << "status \"broken\" is none of passed, differs, failed, interrupted";
    // Zero and 100001 fall just outside the accepted range of 1 to 100000.
    QTest::newRow("limit zero") << "limit=0" << RecordsQuestion::List
                                << "limit \"0\" is not a number from 1 to 100000";
    QTest::newRow("limit too high") << "limit=100001" << RecordsQuestion::Csv
                                    << "limit \"100001\" is not a number from 1 to 100000";
    QTest::newRow("no grouping") << "by=week" << RecordsQuestion::Summary
                                 << "by \"week\" is none of hour, day, station, slot, profile";
    // An unknown field is refused, and the message lists the fields this question accepts: the
    // list and CSV fields here.
    QTest::newRow("unknown")
        << "colour=red" << RecordsQuestion::List
        << "'colour' is not a parameter here; these are: since, until, station, unit, status, "
           "limit, before, include-trial, include-void";
    QTest::newRow("no page's end") << "before=yesterday" << RecordsQuestion::List
                                   << "before \"yesterday\" is not where a page ended (its \"next\")";
    // A summary accepts neither before nor status, though both are well formed here; its own list
    // of fields has by in their place.
    QTest::newRow("a page's end in a summary")
        << "before=1,00000000-0000-4000-8000-000000000000" << RecordsQuestion::Summary
        << "'before' is not a parameter here; these are: since, until, station, by, include-trial, "
           "include-void";
    QTest::newRow("status in a summary") << "status=passed" << RecordsQuestion::Summary
                                         << "'status' is not a parameter here; these are: since, until, "
                                            "station, by, include-trial, include-void";
    // A field given twice is refused, not settled by taking the first or the last.
    QTest::newRow("twice") << "station=a&station=b" << RecordsQuestion::List << "station: given twice";
    // An inclusion must be yes, no or empty; 1 is not read as yes.
    QTest::newRow("an inclusion neither yes nor no")
        << "include-void=1" << RecordsQuestion::Summary << "include-void \"1\" is neither yes nor no";
}

void TestRecordsParameters::parse_namesWhatIsWrong()
{
    QFETCH(QString, query);
    QFETCH(RecordsQuestion, question);
    QFETCH(QString, message);

    QString error;
    QVERIFY(!RecordsParameters::parse(QUrlQuery(query), question, QTimeZone::utc(), &error));
    QCOMPARE(error, message);
}

void TestRecordsParameters::boundSummary_givesTheSpan_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("zone");
    // A row whose span is a message expects boundSummary to refuse it with that text.
    QTest::addColumn<QString>("span"); // or what was wrong

    // Now is 2026-03-29T10:00:00Z, the day summer time began in Berlin.
    QTest::newRow("by hour: today") << "by=hour" << QByteArray("UTC")
                                    << "2026-03-29T00:00:00.000Z to 2026-03-29T10:00:00.000Z";
    // Berlin is at +01:00 until the change that morning, so its day starts at 23:00Z the evening
    // before.
    QTest::newRow("by hour: today in Berlin")
        << "by=hour" << QByteArray("Europe/Berlin") << "2026-03-28T23:00:00.000Z to 2026-03-29T10:00:00.000Z";
    // With no since, a summary by day goes back 30 days counting today: the start of 28 February
    // in Berlin, 29 days before 29 March.
    QTest::newRow("by day: the last 30 days")
        << "by=day" << QByteArray("Europe/Berlin") << "2026-02-27T23:00:00.000Z to 2026-03-29T10:00:00.000Z";
    QTest::newRow("by station: the last 30 days")
        << "by=station" << QByteArray("UTC") << "2026-02-28T00:00:00.000Z to 2026-03-29T10:00:00.000Z";
    // With until given and no since, the summary starts at the start of until's own day.
    QTest::newRow("until given: its day") << "by=hour&until=2026-01-10T12:00:00Z" << QByteArray("UTC")
                                          << "2026-01-10T00:00:00.000Z to 2026-01-10T12:00:00.000Z";
    // since and until 365 days apart fit within the 366 that a summary by day allows.
    QTest::newRow("both given") << "by=day&since=2025-03-29T10:00:00Z" << QByteArray("UTC")
                                << "2025-03-29T10:00:00.000Z to 2026-03-29T10:00:00.000Z";
    // From 26 February 10:00 to 29 March 10:00 is exactly 31 days, the most allowed by hour, so
    // the limit includes its end.
    QTest::newRow("by hour, 31 days") << "by=hour&since=2026-02-26T10:00:00Z" << QByteArray("UTC")
                                      << "2026-02-26T10:00:00.000Z to 2026-03-29T10:00:00.000Z";
    // A second more than 31 days is already refused.
    QTest::newRow("by hour, longer") << "by=hour&since=2026-02-26T09:59:59Z" << QByteArray("UTC")
                                     << "since, until: a summary by hour covers at most 31 days";
    // 27 March 2025 to 29 March 2026 is 367 days, one more than allowed by day.
    QTest::newRow("by day, longer") << "by=day&since=2025-03-27T10:00:00Z" << QByteArray("UTC")
                                    << "since, until: a summary by day covers at most 366 days";
    // With no until the summary ends at now, so a since after now leaves nothing and is refused.
    QTest::newRow("since after now") << "since=9999-12-01" << QByteArray("UTC")
                                     << "since: 9999-12-01T00:00:00.000Z is not before now, where a summary "
                                        "ends unless until is given";
    // Here until's day ends at its last millisecond rather than at the start of the next day.
    QTest::newRow("until the last day written")
        << "by=hour&since=9999-12-31&until=9999-12-31" << QByteArray("UTC")
        << "9999-12-31T00:00:00.000Z to 9999-12-31T23:59:59.999Z";
}

void TestRecordsParameters::boundSummary_givesTheSpan()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, zone);
    // A fixed now makes the expected spans exact; the Berlin rows use the day summer time began.
    const qint64 nowMs =
        QDateTime::fromString(QStringLiteral("2026-03-29T10:00:00Z"), Qt::ISODate).toMSecsSinceEpoch();
    QString error;
    std::optional<RecordsParameters> parsed =
        RecordsParameters::parse(QUrlQuery(query), RecordsQuestion::Summary, QTimeZone(zone), &error);
    QVERIFY2(parsed, qPrintable(error));
    // boundSummary fills the missing since and until of the parsed criteria in place, or returns
    // false and writes the error.
    const bool bounded = parsed->boundSummary(nowMs, QTimeZone(zone), &error);
    const auto utc = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    };
    // On success both ends are set, so dereferencing them is sound; on failure the error text
    // itself is compared with the span column.
    QTEST(bounded ? QStringLiteral("%1 to %2")
                        .arg(utc(*parsed->criteria.filter.sinceMs), utc(*parsed->criteria.filter.untilMs))
                  : error,
          "span");
}

QTEST_GUILESS_MAIN(TestRecordsParameters)
#include "test_records_parameters.moc"
