/*
 * Names slot phases, sums a FixtureSnapshot's pass and fail counts over its slots, and builds the
 * page's JSON for a snapshot. The JSON holds slots with a 1-based position, the recent results,
 * the totals, and the profile with its SHA-256 text cut to its first characters. Every yield, per
 * slot and in total, is passed divided by passed plus failed, and becomes null when both are zero.
 */
#include "board/FixtureSnapshot.h"

#include "records/NamedValues.h"

#include <QJsonArray>

#include <array>

namespace ardenza::board {
namespace {

constexpr int ShortShaLength = 12;

// Each phase has one text. A new SlotPhase value needs an entry here, and the declared size of 7
// must grow with it, or the initializer no longer compiles.
constexpr std::array<records::NamedValue<SlotPhase>, 7> phaseNames{{
    {SlotPhase::Waiting, "waiting"},
    {SlotPhase::Writing, "writing"},
    {SlotPhase::Verifying, "verifying"},
    {SlotPhase::Passed, "passed"},
    {SlotPhase::Differs, "differs"},
    {SlotPhase::Failed, "failed"},
    {SlotPhase::TakenOut, "taken-out"},
}};

QJsonValue yieldJson(const std::optional<double>& yield)
{
    return yield ? QJsonValue(*yield) : QJsonValue(QJsonValue::Null);
}

std::optional<double> yieldOf(int passed, int failed)
{
    // Worked example: 45 passed and 5 failed give 45 / 50 = 0.9. With 0 and 0 there is no value
    // rather than a division by zero. The cast to double keeps integer division from giving 0.
    return passed + failed == 0 ? std::nullopt : std::optional(double(passed) / (passed + failed));
}

} // namespace

QString phaseName(SlotPhase phase)
{
    return records::nameIn(phaseNames, phase);
}

int FixtureSnapshot::passed() const
{
    // Sums over every slot. An empty snapshot gives 0, so its yield is empty.
    int total = 0;
    for (const SlotState& slot : slotStates)
        total += slot.passed;
    return total;
}

int FixtureSnapshot::failed() const
{
    int total = 0;
    for (const SlotState& slot : slotStates)
        total += slot.failed;
    return total;
}

std::optional<double> FixtureSnapshot::yield() const
{
    // The yield of the totals, not the mean of the slot yields. Slots of 1/0 and 1/3 give 2/5 =
    // 0.4, where the mean would be 0.625.
    return yieldOf(passed(), failed());
}

QJsonObject fixtureJson(const FixtureSnapshot& snapshot)
{
    QJsonArray slotArray;
    for (qsizetype i = 0; i < snapshot.slotStates.size(); ++i) {
        const SlotState& slot = snapshot.slotStates[i];
        // Each slot's yield is computed from its own counts with yieldOf, and is null for a slot
        // with neither a pass nor a failure.
        slotArray.append(
            QJsonObject{{QStringLiteral("position"), int(i + 1)},
                        {QStringLiteral("name"), slot.name},
                        {QStringLiteral("state"), phaseName(slot.phase)},
                        {QStringLiteral("register"), slot.registerNumber},
                        {QStringLiteral("registers"), slot.registerCount},
                        {QStringLiteral("unit"), slot.unitId},
                        {QStringLiteral("reason"), slot.reason},
                        {QStringLiteral("sinceMs"), double(slot.sinceMs)},
                        {QStringLiteral("durationMs"), slot.durationMs},
                        {QStringLiteral("passed"), slot.passed},
                        {QStringLiteral("failed"), slot.failed},
                        {QStringLiteral("yield"), yieldJson(yieldOf(slot.passed, slot.failed))}});
    }
    QJsonArray recent;
    // Recent entries are written in the snapshot's order with their own position.
    for (const ResultEntry& entry : snapshot.recent)
        recent.append(QJsonObject{{QStringLiteral("position"), entry.position},
                                  {QStringLiteral("slot"), entry.slotName},
                                  {QStringLiteral("unit"), entry.unitId},
                                  {QStringLiteral("state"), phaseName(entry.outcome)},
                                  {QStringLiteral("reason"), entry.reason},
                                  {QStringLiteral("finishedMs"), double(entry.finishedMs)},
                                  {QStringLiteral("durationMs"), entry.durationMs}});
    // takenMs is written as a double, like the other millisecond times, because QJsonValue keeps
    // every number as a double.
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
