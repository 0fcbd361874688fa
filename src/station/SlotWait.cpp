/*
 * Words for each wait a slot can report; Module and any value not listed fall through to "waiting
 * for a module".
 */
#include "station/SlotWait.h"

#include "station/SpeedSearch.h"

namespace ardenza::station {

QString slotWaitWords(const SlotWait& wait)
{
    switch (wait.kind) {
    case SlotWaitKind::Opening:
        // The open failure's own words come first, as in "no such device: waiting for it".
        return wait.reason + QStringLiteral(": waiting for it");
    case SlotWaitKind::Module:
        break;
    case SlotWaitKind::OtherSpeed:
        return otherSpeedHint(wait.speed);
    case SlotWaitKind::UnitId:
        return QStringLiteral("scan the unit id");
    case SlotWaitKind::TakeOut:
        return QStringLiteral("waiting for the module to be taken out");
    case SlotWaitKind::InputClosed:
        return QStringLiteral("no unit id is left and standard input is closed: ending");
    case SlotWaitKind::AdapterGone:
        return QStringLiteral("the adapter is gone; waiting for it to come back");
    }
    return QStringLiteral("waiting for a module");
}

} // namespace ardenza::station
