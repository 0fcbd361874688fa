#include "records/query/CriteriaParser.h"

#include <QTest>

using namespace ardenza::records;

Q_DECLARE_METATYPE(Criterion)

namespace {

QString nameOf(Criterion criterion)
{
    switch (criterion) {
    case Criterion::Since:
        return QStringLiteral("since");
    case Criterion::Until:
        return QStringLiteral("until");
    case Criterion::UnitId:
        return QStringLiteral("unit");
    case Criterion::Station:
        return QStringLiteral("station");
    case Criterion::Status:
        return QStringLiteral("status");
    case Criterion::Profile:
        return QStringLiteral("profile");
    case Criterion::RunId:
        return QStringLiteral("run");
    case Criterion::Limit:
        return QStringLiteral("limit");
    case Criterion::Before:
        return QStringLiteral("before");
    case Criterion::Grouping:
        return QStringLiteral("by");
    case Criterion::IncludeTrial:
        return QStringLiteral("include-trial");
    case Criterion::IncludeVoid:
        return QStringLiteral("include-void");
    }
    return {};
}

// The one field the criterion sets, as text.
QString taken(const RecordCriteria& criteria)
{
    const RecordFilter& f = criteria.filter;
    QStringList parts;
    if (f.sinceMs)
        parts.append(QStringLiteral("since %1").arg(*f.sinceMs));
    if (f.untilMs)
        parts.append(QStringLiteral("until %1").arg(*f.untilMs));
    if (f.unitId)
        parts.append(QStringLiteral("unit '%1'").arg(*f.unitId));
    if (f.station)
        parts.append(QStringLiteral("station '%1'").arg(*f.station));
    if (f.status)
        parts.append(QStringLiteral("status %1").arg(statusName(*f.status)));
    if (f.profile)
        parts.append(QStringLiteral("profile '%1'").arg(*f.profile));
    if (f.runId)
        parts.append(QStringLiteral("run %1").arg(f.runId->toString(QUuid::WithoutBraces)));
    if (f.limit)
        parts.append(QStringLiteral("limit %1").arg(*f.limit));
    if (f.before)
        parts.append(QStringLiteral("before %1 %2")
                         .arg(f.before->startedMs)
                         .arg(f.before->id.toString(QUuid::WithoutBraces)));
    if (f.includeTrial)
        parts.append(QStringLiteral("trial too"));
    if (f.includeVoid)
        parts.append(QStringLiteral("void too"));
    parts.append(QStringLiteral("by %1").arg(groupingName(criteria.grouping)));
    return parts.join(QLatin1String(", "));
}

const QString TimeForms =
    QStringLiteral("is no TIME: write an ISO 8601 date (2026-12-16) or date and time (2026-12-16T08:30, "
                   "2026-12-16 08:30:15, 2026-12-16T07:30:00Z, 2026-12-16T08:30+01:00)");

} // namespace

class TestCriteriaParser : public QObject {
    Q_OBJECT
private slots:
    void take_readsTheText_data();
    void take_readsTheText();
    void take_namesWhatIsWrong_data();
    void take_namesWhatIsWrong();
    void take_untilAfterSince_data();
    void take_untilAfterSince();
    void positionText_isWhatBeforeTakes();
};

void TestCriteriaParser::take_readsTheText_data()
{
    QTest::addColumn<Criterion>("criterion");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("criteria");

    const QByteArray utc("UTC");
    const QByteArray berlin("Europe/Berlin");
    QTest::newRow("since a date: its start") << Criterion::Since << utc << "2026-12-16"
                                             << "since 1797379200000, by day";
    QTest::newRow("until a date: its end") << Criterion::Until << utc << "2026-12-16"
                                           << "until 1797465600000, by day";
    QTest::newRow("since the day summer time begins") << Criterion::Since << berlin << "2026-03-29"
                                                      << "since 1774738800000, by day";
    QTest::newRow("until the day summer time begins: 23 hours later")
        << Criterion::Until << berlin << "2026-03-29"
        << "until 1774821600000, by day";
    QTest::newRow("until the day summer time ends: 25 hours later")
        << Criterion::Until << berlin << "2026-10-25"
        << "until 1792969200000, by day";
    QTest::newRow("since the day summer time ends") << Criterion::Since << berlin << "2026-10-25"
                                                    << "since 1792879200000, by day";
    QTest::newRow("a time in the zone") << Criterion::Since << berlin << "2026-12-16T08:30"
                                        << "since 1797406200000, by day";
    QTest::newRow("a blank for the T, seconds") << Criterion::Until << utc << "2026-12-16 08:30:15"
                                                << "until 1797409815000, by day";
    QTest::newRow("UTC in another zone") << Criterion::Since << berlin << "2026-12-16T07:30:00Z"
                                         << "since 1797406200000, by day";
    QTest::newRow("an offset") << Criterion::Since << utc << "2026-12-16T08:30+01:00"
                               << "since 1797406200000, by day";
    QTest::newRow("milliseconds") << Criterion::Since << utc << "2026-12-16T07:30:00.125Z"
                                  << "since 1797406200125, by day";
    QTest::newRow("a unit id with blanks, as it is") << Criterion::UnitId << utc << " A 1 "
                                                     << "unit ' A 1 ', by day";
    QTest::newRow("an empty unit id") << Criterion::UnitId << utc << ""
                                      << "unit '', by day";
    QTest::newRow("a station") << Criterion::Station << utc << "line \"2\""
                               << "station 'line \"2\"', by day";
    QTest::newRow("a profile") << Criterion::Profile << utc << "/srv/a b.qcf"
                               << "profile '/srv/a b.qcf', by day";
    QTest::newRow("passed") << Criterion::Status << utc << "passed"
                            << "status passed, by day";
    QTest::newRow("differs") << Criterion::Status << utc << "differs"
                             << "status differs, by day";
    QTest::newRow("failed") << Criterion::Status << utc << "failed"
                            << "status failed, by day";
    QTest::newRow("interrupted") << Criterion::Status << utc << "interrupted"
                                 << "status interrupted, by day";
    QTest::newRow("by hour") << Criterion::Grouping << utc << "hour"
                             << "by hour";
    QTest::newRow("by day") << Criterion::Grouping << utc << "day"
                            << "by day";
    QTest::newRow("by station") << Criterion::Grouping << utc << "station"
                                << "by station";
    QTest::newRow("by slot") << Criterion::Grouping << utc << "slot"
                             << "by slot";
    QTest::newRow("by profile") << Criterion::Grouping << utc << "profile"
                                << "by profile";
    QTest::newRow("limit 1") << Criterion::Limit << utc << "1"
                             << "limit 1, by day";
    QTest::newRow("the highest limit") << Criterion::Limit << utc << "50"
                                       << "limit 50, by day";
    QTest::newRow("a run") << Criterion::RunId << utc << "1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a"
                           << "run 1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a, by day";
    QTest::newRow("a run in braces") << Criterion::RunId << utc << "{1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a}"
                                     << "run 1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a, by day";
    QTest::newRow("a page's end") << Criterion::Before << utc
                                  << "1765872000000,1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a"
                                  << "before 1765872000000 1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a, by day";
    QTest::newRow("trial runs in") << Criterion::IncludeTrial << utc << "yes"
                                   << "trial too, by day";
    QTest::newRow("trial runs out") << Criterion::IncludeTrial << utc << "no"
                                    << "by day";
    QTest::newRow("void records in") << Criterion::IncludeVoid << utc << "yes"
                                     << "void too, by day";
    QTest::newRow("void records out") << Criterion::IncludeVoid << utc << "no"
                                      << "by day";
}

void TestCriteriaParser::take_readsTheText()
{
    QFETCH(Criterion, criterion);
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);

    CriteriaParser parser(QTimeZone(zone), 50, nameOf);
    QVERIFY2(parser.take(criterion, text), qPrintable(parser.problem()));
    QTEST(taken(parser.criteria()), "criteria");
}

void TestCriteriaParser::take_namesWhatIsWrong_data()
{
    QTest::addColumn<Criterion>("criterion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("no date") << Criterion::Since << "2026-13-01"
                             << "since \"2026-13-01\" " + TimeForms;
    QTest::newRow("no day of that month") << Criterion::Until << "2026-02-30"
                                          << "until \"2026-02-30\" " + TimeForms;
    QTest::newRow("a word") << Criterion::Since << "yesterday"
                            << "since \"yesterday\" " + TimeForms;
    QTest::newRow("empty") << Criterion::Since << ""
                           << "since \"\" " + TimeForms;
    QTest::newRow("no minutes") << Criterion::Since << "2026-12-16T08"
                                << "since \"2026-12-16T08\" " + TimeForms;
    QTest::newRow("no hour 25") << Criterion::Until << "2026-12-16T25:00"
                                << "until \"2026-12-16T25:00\" " + TimeForms;
    QTest::newRow("text after the time") << Criterion::Since << "2026-12-16T08:30 x"
                                         << "since \"2026-12-16T08:30 x\" " + TimeForms;
    QTest::newRow("no status") << Criterion::Status << "Passed"
                               << "status \"Passed\" is none of passed, differs, failed, interrupted";
    QTest::newRow("no grouping") << Criterion::Grouping << "week"
                                 << "by \"week\" is none of hour, day, station, slot, profile";
    QTest::newRow("limit 0") << Criterion::Limit << "0"
                             << "limit \"0\" is not a number from 1 to 50";
    QTest::newRow("limit above the most") << Criterion::Limit << "51"
                                          << "limit \"51\" is not a number from 1 to 50";
    QTest::newRow("limit negative") << Criterion::Limit << "-1"
                                    << "limit \"-1\" is not a number from 1 to 50";
    QTest::newRow("limit a word") << Criterion::Limit << "ten"
                                  << "limit \"ten\" is not a number from 1 to 50";
    QTest::newRow("no run id") << Criterion::RunId << "run-7"
                               << "run \"run-7\" is no run id (a UUID, as records show it)";
    QTest::newRow("no page's end") << Criterion::Before << "1765872000000"
                                   << "before \"1765872000000\" is not where a page ended (its \"next\")";
    QTest::newRow("a page's end without its time")
        << Criterion::Before << "x,1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a"
        << "before \"x,1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a\" is not where a page ended (its \"next\")";
    QTest::newRow("trial runs, neither") << Criterion::IncludeTrial << "true"
                                         << "include-trial \"true\" is neither yes nor no";
    QTest::newRow("void records, neither") << Criterion::IncludeVoid << "Yes"
                                           << "include-void \"Yes\" is neither yes nor no";
}

void TestCriteriaParser::take_namesWhatIsWrong()
{
    QFETCH(Criterion, criterion);
    QFETCH(QString, text);

    CriteriaParser parser(QTimeZone::utc(), 50, nameOf);
    QVERIFY(!parser.take(criterion, text));
    QTEST(parser.problem(), "problem");
}

void TestCriteriaParser::take_untilAfterSince_data()
{
    QTest::addColumn<Criterion>("first");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<Criterion>("second");
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<QString>("problem"); // empty: taken

    QTest::newRow("one day") << Criterion::Since << "2026-12-16" << Criterion::Until << "2026-12-16"
                             << "";
    QTest::newRow("until first") << Criterion::Until << "2026-12-16" << Criterion::Since << "2026-12-16"
                                 << "";
    QTest::newRow("the same moment") << Criterion::Since << "2026-12-16T08:00" << Criterion::Until
                                     << "2026-12-16T08:00"
                                     << "until 2026-12-16T08:00 is not after since 2026-12-16T08:00";
    QTest::newRow("until before since, given first")
        << Criterion::Until << "2026-12-15" << Criterion::Since << "2026-12-16"
        << "until 2026-12-15 is not after since 2026-12-16";
    QTest::newRow("one millisecond") << Criterion::Since << "2026-12-16T08:00:00.000Z" << Criterion::Until
                                     << "2026-12-16T08:00:00.001Z"
                                     << "";
}

void TestCriteriaParser::take_untilAfterSince()
{
    QFETCH(Criterion, first);
    QFETCH(QString, firstText);
    QFETCH(Criterion, second);
    QFETCH(QString, secondText);
    QFETCH(QString, problem);

    CriteriaParser parser(QTimeZone::utc(), 50, nameOf);
    QVERIFY(parser.take(first, firstText));
    QCOMPARE(parser.take(second, secondText), problem.isEmpty());
    QCOMPARE(parser.problem(), problem);
}

void TestCriteriaParser::positionText_isWhatBeforeTakes()
{
    const RecordPosition position{
        .startedMs = 1765872000000,
        .id = QUuid::fromString(QStringLiteral("1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a"))};
    QCOMPARE(CriteriaParser::positionText(position),
             QStringLiteral("1765872000000,1bb008a6-63ad-4670-a2f7-b2f3d71e9a1a"));
    CriteriaParser parser(QTimeZone::utc(), 50, nameOf);
    QVERIFY(parser.take(Criterion::Before, CriteriaParser::positionText(position)));
    QCOMPARE(parser.criteria().filter.before->startedMs, position.startedMs);
    QCOMPARE(parser.criteria().filter.before->id, position.id);
}

QTEST_GUILESS_MAIN(TestCriteriaParser)
#include "test_record_criteria.moc"
