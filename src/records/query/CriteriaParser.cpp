/*
 * Turns the text of each criterion into fields of one RecordCriteria, one call to take per
 * criterion. Since and Until become UTC milliseconds through the parser's zone, and each time
 * either is taken the pair is checked so that Until lies after Since, whichever came first. A text
 * that is refused makes take return false and leaves in problem_ a message built from the caller's
 * Naming of the criterion. positionText writes the "MS,UUID" form that Before reads back through
 * positionFrom.
 */
#include "records/query/CriteriaParser.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ardenza::records {
namespace {

// Appended to the message of a Since or Until whose text is no time.
const QString TimeForms =
    QStringLiteral("an ISO 8601 date (2026-12-16) or date and time (2026-12-16T08:30, 2026-12-16 08:30:15, "
                   "2026-12-16T07:30:00Z, 2026-12-16T08:30+01:00)");

// For "1000,ID", startedMs is 1000 and id is the UUID read from ID; a missing comma, a non-number
// before it or a null UUID gives nullopt.
std::optional<RecordPosition> positionFrom(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    bool ok = false;
    const qint64 startedMs = text.left(comma).toLongLong(&ok);
    const QUuid id = QUuid::fromString(text.mid(comma + 1));
    // Tested after both parses: with no comma, left(-1) and mid(0) both yield the whole text, so
    // the parses above do no harm.
    if (comma < 0 || !ok || id.isNull())
        return std::nullopt;
    return RecordPosition{.startedMs = startedMs, .id = id};
}

} // namespace

CriteriaParser::CriteriaParser(QTimeZone zone, int mostLimit, Naming naming)
    : zone_(std::move(zone)), mostLimit_(mostLimit), naming_(std::move(naming))
{
}

// With a Naming that gives "--limit" and a mostLimit of 500, this reads: --limit "0" is not a
// number from 1 to 500. It always returns false, so a caller can return it or put it after ||.
bool CriteriaParser::fail(Criterion criterion, const QString& text, const QString& reason)
{
    problem_ = QStringLiteral("%1 \"%2\" %3").arg(naming_(criterion), text, reason);
    return false;
}

// A date alone stands for the whole day; without Z or an offset a time is the zone's.
std::optional<qint64> CriteriaParser::timeMs(QString text, bool toEndOfDay) const
{
    // dateOnly is anchored at both ends; dateAndTime only at the start, so seconds, milliseconds,
    // Z or an offset after the minutes are left to Qt's ISO parser.
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateAndTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}"));
    if (dateOnly.match(text).hasMatch()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        // An Until date is the zone's start of the next day, which whereClause uses as an
        // exclusive bound: Until 2026-12-16 keeps records started before 2026-12-17 begins in the
        // zone.
        return date.addDays(toEndOfDay ? 1 : 0).startOfDay(zone_).toMSecsSinceEpoch();
    }
    if (!dateAndTime.match(text).hasMatch())
        return std::nullopt;
    // Index 10 exists because the pattern matched at least 16 characters; a space between date and
    // time becomes T so that Qt::ISODate reads "2026-12-16 08:30:15".
    text[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Without Z or an offset Qt gives a local time; rebuilding the same date and clock time in
    // zone_ makes the parser's zone, not the machine's, decide the moment.
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time = QDateTime(time.date(), time.time(), zone_);
    return time.isValid() ? std::optional(time.toMSecsSinceEpoch()) : std::nullopt;
}

bool CriteriaParser::take(Criterion criterion, const QString& text)
{
    RecordFilter& filter = criteria_.filter;
    switch (criterion) {
    case Criterion::Since:
    case Criterion::Until: {
        const bool until = criterion == Criterion::Until;
        const std::optional<qint64> ms = timeMs(text, until);
        if (!ms)
            return fail(criterion, text, QStringLiteral("is no TIME: write ") + TimeForms);
        (until ? filter.untilMs : filter.sinceMs) = ms;
        (until ? untilText_ : sinceText_) = text;
        // The time is stored before this check, so a false from inOrder leaves both times in the
        // filter; the message falls on whichever of the two came second.
        return inOrder();
    }
    case Criterion::UnitId:
        filter.unitId = text;
        return true;
    case Criterion::Station:
        filter.station = text;
        return true;
    case Criterion::Status:
        // statusNamed yields nothing for an unknown word, and the message then lists every status
        // word.
        filter.status = statusNamed(text);
        return filter.status ||
               fail(criterion, text, QStringLiteral("is none of ") + statusNames().join(QLatin1String(", ")));
    case Criterion::Profile:
        filter.profile = text;
        return true;
    case Criterion::RunId:
        // QUuid::fromString gives a null UUID for text it cannot read, which is the failure test
        // here.
        filter.runId = QUuid::fromString(text);
        return !filter.runId->isNull() ||
               fail(criterion, text, QStringLiteral("is no run id (a UUID, as records show it)"));
    case Criterion::Limit: {
        bool ok = false;
        const int limit = text.toInt(&ok);
        // toInt fails on anything but an integer in int range; 1 and mostLimit_ themselves are
        // allowed.
        if (!ok || limit < 1 || limit > mostLimit_)
            return fail(criterion, text, QStringLiteral("is not a number from 1 to %1").arg(mostLimit_));
        filter.limit = limit;
        return true;
    }
    case Criterion::Before:
        filter.before = positionFrom(text);
        return filter.before.has_value() ||
               fail(criterion, text, QStringLiteral("is not where a page ended (its \"next\")"));
    case Criterion::Grouping: {
        const std::optional<SummaryGrouping> grouping = groupingNamed(text);
        if (!grouping)
            return fail(criterion, text,
                        QStringLiteral("is none of ") + groupingNames().join(QLatin1String(", ")));
        criteria_.grouping = *grouping;
        return true;
    }
    case Criterion::IncludeTrial:
    case Criterion::IncludeVoid: {
        // Only the exact, lowercase words yes and no are taken.
        const bool yes = text == QLatin1String("yes");
        if (!yes && text != QLatin1String("no"))
            return fail(criterion, text, QStringLiteral("is neither yes nor no"));
        (criterion == Criterion::IncludeTrial ? filter.includeTrial : filter.includeVoid) = yes;
        return true;
    }
    }
    // Reached only by a value outside the enumerators, which is taken without effect.
    return true;
}

bool CriteriaParser::inOrder()
{
    const RecordFilter& filter = criteria_.filter;
    // A missing bound passes; equal bounds fail, since the range from Since up to before Until
    // would hold nothing.
    if (!filter.sinceMs || !filter.untilMs || *filter.untilMs > *filter.sinceMs)
        return true;
    problem_ = QStringLiteral("%1 %2 is not after %3 %4")
                   .arg(naming_(Criterion::Until), untilText_, naming_(Criterion::Since), sinceText_);
    return false;
}

QString CriteriaParser::positionText(const RecordPosition& position)
{
    // A position started at 1000 gives "1000," followed by its UUID without braces.
    return QStringLiteral("%1,%2").arg(position.startedMs).arg(position.id.toString(QUuid::WithoutBraces));
}

} // namespace ardenza::records
