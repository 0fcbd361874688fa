#include "board/RecordsQuery.h"

#include <QDateTime>
#include <QStringList>

namespace ardenza::board {
namespace {

QStringList knownParameters(RecordsQuestion question)
{
    if (question == RecordsQuestion::Summary)
        return {QStringLiteral("since"), QStringLiteral("until"), QStringLiteral("station"),
                QStringLiteral("by")};
    return {QStringLiteral("since"), QStringLiteral("until"),  QStringLiteral("station"),
            QStringLiteral("unit"),  QStringLiteral("status"), QStringLiteral("limit")};
}

std::optional<qint64> timeFrom(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toMSecsSinceEpoch()) : std::nullopt;
}

bool fail(QString* error, const QString& message)
{
    *error = message;
    return false;
}

bool take(RecordsQuery& parsed, const QString& name, const QString& value, QString* error)
{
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
        if (!ok || limit < 1 || limit > RecordsQuery::MaxLimit)
            return fail(error, QStringLiteral("limit: '%1' is not a number from 1 to %2")
                                   .arg(value)
                                   .arg(RecordsQuery::MaxLimit));
        parsed.filter.limit = limit;
    } else if (name == QLatin1String("by")) {
        const std::optional<records::SummaryGrouping> grouping = records::groupingNamed(value);
        if (!grouping)
            return fail(error,
                        QStringLiteral("by: '%1' is none of hour, day, station, slot, profile").arg(value));
        parsed.grouping = *grouping;
    }
    return true;
}

} // namespace

std::optional<RecordsQuery> RecordsQuery::parse(const QUrlQuery& query, RecordsQuestion question,
                                                QString* error)
{
    RecordsQuery parsed;
    const QStringList known = knownParameters(question);
    QStringList seen;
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
    if (question == RecordsQuestion::List && !parsed.filter.limit)
        parsed.filter.limit = DefaultLimit;
    return parsed;
}

} // namespace ardenza::board
