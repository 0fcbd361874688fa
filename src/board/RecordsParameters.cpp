/*
 * Parses the records view's URL query into records::RecordCriteria, and fills in and bounds a
 * summary's span. Each question accepts only its own parameters plus the two inclusions. Each name
 * must be known to the question and given only once. A non-empty value goes to CriteriaParser,
 * whose errors name parameters through parameterNamed. boundSummary fills a missing since or until
 * and refuses spans longer than the grouping allows.
 */
#include "board/RecordsParameters.h"

#include "records/model/RecordFormat.h"
#include "records/query/CriteriaParser.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <array>

namespace ardenza::board {
namespace {

using records::Criterion;

// Maps a query name to the criterion CriteriaParser takes for it.
struct Parameter {
    const char* name;
    Criterion criterion;
};

// The order counts: Csv drops the last entry, and Summary picks the first three by index.
constexpr std::array<Parameter, 7> parameters{{
    {"since", Criterion::Since},
    {"until", Criterion::Until},
    {"station", Criterion::Station},
    {"unit", Criterion::UnitId},
    {"status", Criterion::Status},
    {"limit", Criterion::Limit},
    {"before", Criterion::Before},
}};

constexpr Parameter Grouping{"by", Criterion::Grouping};

// Taken by every question.
constexpr std::array<Parameter, 2> inclusions{{
    {"include-trial", Criterion::IncludeTrial},
    {"include-void", Criterion::IncludeVoid},
}};

QList<Parameter> parametersOf(RecordsQuestion question)
{
    QList<Parameter> taken;
    switch (question) {
    case RecordsQuestion::List:
        taken = {parameters.begin(), parameters.end()};
        break;
    case RecordsQuestion::Csv:
        // Every entry but the last, before, which only lists take.
        taken = {parameters.begin(), parameters.end() - 1};
        break;
    case RecordsQuestion::Summary:
        taken = {parameters[0], parameters[1], parameters[2], Grouping};
        break;
    // Only the inclusions appended below.
    case RecordsQuestion::Yield:
        break;
    }
    return taken << QList<Parameter>{inclusions.begin(), inclusions.end()};
}

QString parameterNamed(Criterion criterion)
{
    for (const auto& named : {QList<Parameter>{parameters.begin(), parameters.end()},
                              QList<Parameter>{inclusions.begin(), inclusions.end()}})
        for (const Parameter& parameter : named)
            if (parameter.criterion == criterion)
                return QLatin1String(parameter.name);
    // Any criterion in neither table gets by's name.
    return QLatin1String(Grouping.name);
}

// The last millisecond, in UTC, that a four-digit ISO 8601 year can write.
const qint64 LastWritableMs =
    QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()).toMSecsSinceEpoch();

bool fail(QString* error, const QString& message)
{
    *error = message;
    return false;
}

} // namespace

std::optional<RecordsParameters> RecordsParameters::parse(const QUrlQuery& query, RecordsQuestion question,
                                                          const QTimeZone& zone, QString* error)
{
    const QList<Parameter> known = parametersOf(question);
    records::CriteriaParser parser(zone, MaxLimit, parameterNamed);
    // Set before the loop, so a summary without a by parameter is by hour.
    if (question == RecordsQuestion::Summary)
        parser.take(Criterion::Grouping, records::groupingName(records::SummaryGrouping::Hour));
    // A form sends a blank as +, and a + as %2B.
    const QUrlQuery form(query.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%20")));
    QStringList seen;
    for (const auto& item : form.queryItems(QUrl::FullyDecoded)) {
        // Named, not bound: clang 14 cannot capture a structured binding.
        const QString& name = item.first;
        const QString& value = item.second;
        const auto parameter = std::find_if(known.begin(), known.end(), [&name](const Parameter& p) {
            return name == QLatin1String(p.name);
        });
        if (parameter == known.end()) {
            QStringList names;
            for (const Parameter& p : known)
                names.append(QLatin1String(p.name));
            *error = QStringLiteral("'%1' is not a parameter here; these are: %2")
                         .arg(name, names.join(QLatin1String(", ")));
            return std::nullopt;
        }
        // A repeated name is refused even when either value is empty, because seen records names,
        // not conditions.
        if (seen.contains(name)) {
            *error = QStringLiteral("%1: given twice").arg(name);
            return std::nullopt;
        }
        seen.append(name);
        // An empty value passes the name and repetition checks but sets no condition.
        if (!value.isEmpty() && !parser.take(parameter->criterion, value)) {
            *error = parser.problem();
            return std::nullopt;
        }
    }
    // Every parsed list therefore has a limit, which callers dereference; a CSV export stays
    // unlimited.
    if (question == RecordsQuestion::List && !parser.criteria().filter.limit)
        parser.take(Criterion::Limit, QString::number(DefaultLimit));
    return RecordsParameters{parser.criteria()};
}

bool RecordsParameters::boundSummary(qint64 nowMs, const QTimeZone& zone, QString* error)
{
    records::RecordFilter& filter = criteria.filter;
    const records::SummaryGrouping grouping = criteria.grouping;
    // The summary's times are written back in ISO 8601, which ends with the year 9999.
    const qint64 untilMs = std::min(filter.untilMs.value_or(nowMs), LastWritableMs);
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(untilMs, zone).date();
    // By hour, since defaults to the start of until's day in the zone; otherwise to the start of
    // the day 29 days earlier, which is 30 calendar days including the last.
    const int days = grouping == records::SummaryGrouping::Hour ? 1 : DefaultDays;
    const qint64 sinceMs =
        filter.sinceMs.value_or(lastDay.addDays(1 - days).startOfDay(zone).toMSecsSinceEpoch());
    // Equal also fails. For example, by hour with until exactly at a midnight, the default since
    // is that same instant.
    if (sinceMs >= untilMs)
        return fail(error,
                    QStringLiteral("since: %1 is not before now, where a summary ends unless until is given")
                        .arg(records::utcText(sinceMs)));
    const int mostDays = grouping == records::SummaryGrouping::Hour ? MostHourDays : MostDays;
    // Example: by hour, 31 days allows 2,678,400,000 ms, so a span of 32 days is refused.
    if (untilMs - sinceMs > qint64(mostDays) * 86400000)
        return fail(error, QStringLiteral("since, until: a summary by %1 covers at most %2 days")
                               .arg(records::groupingName(grouping))
                               .arg(mostDays));
    // Both ends are written back, so the store query and the reply use the resolved span.
    filter.sinceMs = sinceMs;
    filter.untilMs = untilMs;
    return true;
}

} // namespace ardenza::board
