/*
 * Parses the records view's query into a RecordFilter and a grouping, with its own per-name
 * conversions. Each item's name must be in the question's list and appear once. When its value is
 * non-empty, take converts it. Times are ISO 8601, and before is "startedMs,uuid" as positionText
 * writes it. boundSummary gives a summary's missing since and until the same defaults, and the
 * same most days per grouping, as RecordsParameters.
 */
#include "board/RecordsQuery.h"

#include <QDateTime>
#include <QStringList>

namespace ardenza::board {
namespace {

// Summary gets only its four names. Csv gets six, and List adds before to those six.
QStringList knownParameters(RecordsQuestion question)
{
    if (question == RecordsQuestion::Summary)
        return {QStringLiteral("since"), QStringLiteral("until"), QStringLiteral("station"),
                QStringLiteral("by")};
    QStringList known{QStringLiteral("since"), QStringLiteral("until"),  QStringLiteral("station"),
                      QStringLiteral("unit"),  QStringLiteral("status"), QStringLiteral("limit")};
    if (question == RecordsQuestion::List)
        known.append(QStringLiteral("before"));
    return known;
}

std::optional<qint64> timeFrom(const QString& text)
{
    // A time given without a zone is read as local time.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toMSecsSinceEpoch()) : std::nullopt;
}

std::optional<records::RecordPosition> positionFrom(const QString& text)
{
    // With no comma, indexOf gives -1, and the check on comma refuses the text whatever the other
    // parses gave.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    bool ok = false;
    const qint64 startedMs = text.left(comma).toLongLong(&ok);
    const QUuid id = QUuid::fromString(text.mid(comma + 1));
    // QUuid::fromString gives a null id for text it cannot read, so a null id means no position.
    if (comma < 0 || !ok || id.isNull())
        return std::nullopt;
    return records::RecordPosition{.startedMs = startedMs, .id = id};
}

bool fail(QString* error, const QString& message)
{
    *error = message;
    return false;
}

bool take(RecordsQuery& parsed, const QString& name, const QString& value, QString* error)
{
    // since and until share one parser; the conditional picks which optional gets the value.
    if (name == QLatin1String("since") || name == QLatin1String("until")) {
        const std::optional<qint64> ms = timeFrom(value);
        if (!ms)
            return fail(error, QStringLiteral("%1: '%2' is not a time in ISO 8601, such as "
                                              "2026-12-16T08:00:00Z")
                                   .arg(name, value));
        (name == QLatin1String("since") ? parsed.filter.sinceMs : parsed.filter.untilMs) = *ms;
    } else if (name == QLatin1String("station")) {
        parsed.filter.station = value;
    } else if (name == QLatin1String("unit")) {
        parsed.filter.unitId = value;
    } else if (name == QLatin1String("status")) {
        parsed.filter.status = records::statusNamed(value);
        if (!parsed.filter.status)
            return fail(
                error,
                QStringLiteral("status: '%1' is none of passed, differs, failed, interrupted").arg(value));
    } else if (name == QLatin1String("limit")) {
        bool ok = false;
        const int limit = value.toInt(&ok);
        // Example: 0, 1001 and "ten" all fail, because MaxLimit here is 1000.
        if (!ok || limit < 1 || limit > RecordsQuery::MaxLimit)
            return fail(error, QStringLiteral("limit: '%1' is not a number from 1 to %2")
                                   .arg(value)
                                   .arg(RecordsQuery::MaxLimit));
        parsed.filter.limit = limit;
    } else if (name == QLatin1String("before")) {
        parsed.filter.before = positionFrom(value);
        if (!parsed.filter.before)
            return fail(error,
                        QStringLiteral("before: '%1' is not where a page ended (its \"next\")").arg(value));
    } else if (name == QLatin1String("by")) {
        const std::optional<records::SummaryGrouping> grouping = records::groupingNamed(value);
        if (!grouping)
            return fail(error,
                        QStringLiteral("by: '%1' is none of hour, day, station, slot, profile").arg(value));
        parsed.grouping = *grouping;
    }
    // Names outside these branches never arrive here, since parse checks them against known first.
    return true;
}

} // namespace

std::optional<RecordsQuery> RecordsQuery::parse(const QUrlQuery& query, RecordsQuestion question,
                                                QString* error)
{
    RecordsQuery parsed;
    const QStringList known = knownParameters(question);
    QStringList seen;
    // Items are taken in query order, so a repeat is refused at its second appearance.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!known.contains(name)) {
            *error = QStringLiteral("'%1' is not a parameter here; these are: %2")
                         .arg(name, known.join(QLatin1String(", ")));
            return std::nullopt;
        }
        if (seen.contains(name)) {
            *error = QStringLiteral("%1: given twice").arg(name);
            return std::nullopt;
        }
        seen.append(name);
        if (!value.isEmpty() && !take(parsed, name, value, error))
            return std::nullopt;
    }
    // Lists without a limit get 200. Csv stays unlimited, and Summary does not accept limit.
    if (question == RecordsQuestion::List && !parsed.filter.limit)
        parsed.filter.limit = DefaultLimit;
    return parsed;
}

bool RecordsQuery::boundSummary(qint64 nowMs, const QTimeZone& zone, QString* error)
{
    // Without until, the summary ends now.
    const qint64 untilMs = filter.untilMs.value_or(nowMs);
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(untilMs, zone).date();
    // By hour, since defaults to the start of until's day in the zone; otherwise to the start of
    // the day 29 days before.
    const int days = grouping == records::SummaryGrouping::Hour ? 1 : DefaultDays;
    const qint64 sinceMs =
        filter.sinceMs.value_or(lastDay.addDays(1 - days).startOfDay(zone).toMSecsSinceEpoch());
    const int mostDays = grouping == records::SummaryGrouping::Hour ? MostHourDays : MostDays;
    // Example: by day, 366 days allows 31,622,400,000 ms.
    if (untilMs - sinceMs > qint64(mostDays) * 86400000)
        return fail(error, QStringLiteral("since, until: a summary by %1 covers at most %2 days")
                               .arg(records::groupingName(grouping))
                               .arg(mostDays));
    filter.sinceMs = sinceMs;
    filter.untilMs = untilMs;
    return true;
}

QString RecordsQuery::positionText(const records::RecordPosition& position)
{
    // Writes the "startedMs,uuid" text that positionFrom reads back, with the UUID without braces.
    return QStringLiteral("%1,%2").arg(position.startedMs).arg(position.id.toString(QUuid::WithoutBraces));
}

} // namespace ardenza::board
