/*
 * Turns a station::FixtureSnapshot into the JSON object the page reads. Each slot becomes an
 * object with its 1-based position, phase name, register progress, unit, reason, notice, timing,
 * counts and yield. The recent results go in an array of their own. Totals come from the
 * snapshot's passed, failed and yield. The profile's name is given, with its SHA-256 text cut to
 * its first characters.
 */
#include "board/FixtureJson.h"

#include <QJsonArray>

namespace ardenza::board {
namespace {

// QString::left returns the whole string when it is shorter than this.
constexpr int ShortShaLength = 12;

QJsonValue yieldJson(const std::optional<double>& yield)
{
    // An empty optional becomes JSON null rather than a number, so the page can tell a missing
    // yield from a yield of 0.
    return yield ? QJsonValue(*yield) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject fixtureJson(const station::FixtureSnapshot& snapshot)
{
    QJsonArray slotArray;
    for (qsizetype i = 0; i < snapshot.slotStates.size(); ++i) {
        const station::SlotState& slot = snapshot.slotStates[i];
        // Positions count from 1: the slot at index 0 is position 1. Millisecond times are stored
        // as double, because QJsonValue keeps every number as a double, which holds integers
        // exactly up to 2^53.
        slotArray.append(QJsonObject{{QStringLiteral("position"), int(i + 1)},
                                     {QStringLiteral("name"), slot.name},
                                     {QStringLiteral("state"), phaseName(slot.phase)},
                                     {QStringLiteral("register"), slot.registerNumber},
                                     {QStringLiteral("registers"), slot.registerCount},
                                     {QStringLiteral("unit"), slot.unitId},
                                     {QStringLiteral("reason"), slot.reason},
                                     {QStringLiteral("notice"), slot.notice},
                                     {QStringLiteral("sinceMs"), double(slot.sinceMs)},
                                     {QStringLiteral("durationMs"), slot.durationMs},
                                     {QStringLiteral("passed"), slot.passed},
                                     {QStringLiteral("failed"), slot.failed},
                                     {QStringLiteral("yield"), yieldJson(slot.yield())}});
    }
    // Recent entries keep the snapshot's order and carry their own position, which is not
    // recomputed here.
    QJsonArray recent;
    for (const station::ResultEntry& entry : snapshot.recent)
        recent.append(QJsonObject{{QStringLiteral("position"), entry.position},
                                  {QStringLiteral("slot"), entry.slotName},
                                  {QStringLiteral("unit"), entry.unitId},
                                  {QStringLiteral("state"), phaseName(entry.outcome)},
                                  {QStringLiteral("reason"), entry.reason},
                                  {QStringLiteral("finishedMs"), double(entry.finishedMs)},
                                  {QStringLiteral("durationMs"), entry.durationMs}});
    // The totals object uses the snapshot's own sums and yield, not values gathered from
    // slotArray.
    return {{QStringLiteral("station"), snapshot.station},
            {QStringLiteral("profile"),
             QJsonObject{{QStringLiteral("name"), snapshot.profileName},
                         {QStringLiteral("sha256"), snapshot.profileSha256.left(ShortShaLength)}}},
            {QStringLiteral("slots"), slotArray},
            {QStringLiteral("totals"), QJsonObject{{QStringLiteral("passed"), snapshot.passed()},
                                                   {QStringLiteral("failed"), snapshot.failed()},
                                                   {QStringLiteral("yield"), yieldJson(snapshot.yield())}}},
            {QStringLiteral("recent"), recent},
            {QStringLiteral("takenMs"), double(snapshot.takenMs)}};
}

} // namespace ardenza::board
