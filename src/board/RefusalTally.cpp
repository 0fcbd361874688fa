/*
 * Counts each kind of refusal and turns the counts into one told() line. note() tells at once when
 * no line has been told yet or the last one is an interval old; otherwise it arms the single-shot
 * timer for what remains of the interval. While the timer is armed, refusals are only counted.
 * tell() empties every count, and sinceTold_ restarts only when a line is actually told.
 */
#include "board/RefusalTally.h"

#include "board/ConnectionLimits.h"

#include <QStringList>

namespace ardenza::board {
namespace {

// Uses the singular only for a count of exactly 1: counted(3, "malformed request", "malformed
// requests") gives "3 malformed requests".
QString counted(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

RefusalTally::RefusalTally(const ConnectionLimits& limits, int maxEventClients, int intervalMs,
                           QObject* parent)
    : QObject(parent), maxHeadBytes_(limits.maxHeadBytes), headTimeoutMs_(limits.headTimeoutMs),
      maxConnections_(limits.maxConnections), maxEventClients_(maxEventClients), intervalMs_(intervalMs)
{
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, &RefusalTally::tell);
}

void RefusalTally::note(Refusal refusal)
{
    ++counts_[std::size_t(refusal)];
    if (next_.isActive())
        return;
    // With a 60000 ms interval, a line told at 0 and a refusal at 10000 ms, the timer is set for
    // 50000 ms; at exactly 60000 ms elapsed hasExpired is still false, so the timer is set for 0.
    if (!sinceTold_.isValid() || sinceTold_.hasExpired(intervalMs_))
        tell();
    else
        next_.start(int(intervalMs_ - sinceTold_.elapsed()));
}

void RefusalTally::tell()
{
    QStringList parts;
    for (std::size_t kind = 0; kind < RefusalKinds; ++kind)
        if (counts_[kind] > 0)
            parts.append(describe(Refusal(kind), counts_[kind]));
    counts_.fill(0);
    if (parts.isEmpty())
        return;
    // The interval is measured from the last line actually told, not from the last refusal.
    sinceTold_.start();
    emit told(QStringLiteral("the board refused ") + parts.join(QLatin1String(", ")));
}

QString RefusalTally::describe(Refusal refusal, int count) const
{
    switch (refusal) {
    case Refusal::Body:
        return counted(count, "request with a body", "requests with a body");
    case Refusal::Method:
        return counted(count, "request other than GET", "requests other than GET");
    case Refusal::HeadTooLarge:
        // Gives whole KiB, rounded down: a limit of 16384 bytes reads "over 16 KiB".
        return counted(count, "request head", "request heads") +
               QStringLiteral(" over %1 KiB").arg(maxHeadBytes_ / 1024);
    case Refusal::Malformed:
        return counted(count, "malformed request", "malformed requests");
    case Refusal::OtherHost:
        return counted(count, "request for another host", "requests for another host");
    case Refusal::OtherSite:
        return counted(count, "request from another site's page", "requests from another site's page");
    case Refusal::Idle:
        // Gives seconds as a decimal, so a 2500 ms timeout reads "within 2.5 s".
        return counted(count, "connection", "connections") +
               QStringLiteral(" that sent no whole request within %1 s").arg(headTimeoutMs_ / 1000.0);
    case Refusal::TooManyConnections:
        return counted(count, "connection", "connections") +
               QStringLiteral(" beyond the %1 it keeps at once").arg(maxConnections_);
    case Refusal::Displaced:
        return counted(count, "connection", "connections") +
               QStringLiteral(" without a whole request closed for a newer one");
    case Refusal::OtherPage:
        return counted(count, "event connection from another page", "event connections from another page");
    case Refusal::TooManyEventClients:
        return counted(count, "event connection", "event connections") +
               QStringLiteral(" beyond the %1").arg(maxEventClients_);
    }
    // Reached only for a value outside the enum's named kinds.
    return {};
}

} // namespace ardenza::board
