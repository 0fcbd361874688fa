/*
 * Names slot phases for output and adds the per-slot pass and fail counts into fixture totals and
 * yields.
 */
#include "station/FixtureSnapshot.h"

#include "records/model/NamedValues.h"

#include <array>

namespace ardenza::station {
namespace {

constexpr std::array<records::NamedValue<SlotPhase>, 7> phaseNames{{
    {SlotPhase::Waiting, "waiting"},
    {SlotPhase::Writing, "writing"},
    {SlotPhase::Verifying, "verifying"},
    {SlotPhase::Passed, "passed"},
    {SlotPhase::Differs, "differs"},
    {SlotPhase::Failed, "failed"},
    {SlotPhase::TakenOut, "taken-out"},
}};

std::optional<double> yieldOf(int passed, int failed)
{
    // Yield is the passed share of finished modules: 3 passed and 1 failed give 0.75. With none
    // finished there is no yield, instead of a division by zero.
    return passed + failed == 0 ? std::nullopt : std::optional(double(passed) / (passed + failed));
}

} // namespace

QString phaseName(SlotPhase phase)
{
    return records::nameIn(phaseNames, phase);
}

int FixtureSnapshot::passed() const
{
    // Totals are recounted from the slots on each call; no other field stores them.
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

std::optional<double> SlotState::yield() const
{
    return yieldOf(passed, failed);
}

std::optional<double> FixtureSnapshot::yield() const
{
    return yieldOf(passed(), failed());
}

} // namespace ardenza::station
