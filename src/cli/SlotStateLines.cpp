/*
 * Turns each slot's wait into lines on standard error. last_ holds the kind each slot last waited
 * for, so that without -v a line is only printed where said allows it. words adds the programs
 * holding a busy port to the wait's own words.
 */
#include "cli/SlotStateLines.h"

#include "cli/JobSetup.h"
#include "cli/PortHolders.h"

namespace ardenza::cli {

using station::SlotWait;
using station::SlotWaitKind;

SlotStateLines::SlotStateLines(Verbosity verbosity, const QList<station::PortReport>& ports)
    : verbosity_(verbosity), ports_(ports), last_(ports.size())
{
}

void SlotStateLines::waiting(int slot, const SlotWait& wait)
{
    // A gone adapter is said by the port's name, whatever the verbosity: the slot stands still.
    if (verbosity_ == Verbosity::Verbose || wait.kind == SlotWaitKind::AdapterGone)
        say(verbosity_, QStringLiteral("%1: %2").arg(ports_[slot].port, words(slot, wait)));
    else if (said(slot, wait))
        say(verbosity_, line(slot, words(slot, wait)));
    // Recorded whatever was printed, so that said judges the next wait against it.
    last_[slot] = wait.kind;
}

void SlotStateLines::moduleOut(int slot)
{
    if (verbosity_ != Verbosity::Verbose)
        say(verbosity_, line(slot, QStringLiteral("module taken out")));
}

QString SlotStateLines::line(int slot, const QString& words)
{
    // Slots are counted from 1 for the operator: index 1 prints as "slot 2".
    return QStringLiteral("slot %1: %2").arg(slot + 1).arg(words);
}

QString SlotStateLines::words(int slot, const SlotWait& wait) const
{
    // Only a busy port gets its holders looked up; with no holders found the words stay as they
    // are.
    if (wait.status != station::PortStatus::Busy)
        return station::slotWaitWords(wait);
    const QString holders = holdersText(portHolders(ports_[slot].device));
    SlotWait named = wait;
    if (!holders.isEmpty())
        named.reason += QStringLiteral(" (%1)").arg(holders);
    return station::slotWaitWords(named);
}

bool SlotStateLines::said(int slot, const SlotWait& wait) const
{
    switch (wait.kind) {
    case SlotWaitKind::Module:
        // At the start and after a module was taken out nothing is amiss.
        return last_[slot] && *last_[slot] != SlotWaitKind::TakeOut;
    case SlotWaitKind::TakeOut:
    case SlotWaitKind::AdapterGone: // said by the port's name
        return false;
    case SlotWaitKind::Opening:
    case SlotWaitKind::OtherSpeed:
    case SlotWaitKind::UnitId:
    case SlotWaitKind::InputClosed:
        break;
    }
    return true;
}

} // namespace ardenza::cli
