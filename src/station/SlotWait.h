#pragma once

#include "station/PortReport.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What a production slot waits for, as its worker last found it: a change
// is reported once, and its callers decide who is told.
namespace ardenza::station {

enum class SlotWaitKind {
    Opening,     // the port does not open (no such device, busy, ...); tried again each poll
    Module,      // for a module to be put in
    OtherSpeed,  // a module answers, at another speed than the port's
    UnitId,      // a module is in; its unit id is to be scanned
    TakeOut,     // for the finished module to be taken out
    InputClosed, // no unit id is left and none will come: the slot ends
    AdapterGone, // the device failed, hung up or vanished; looked for again each poll
};

struct SlotWait {
    SlotWaitKind kind = SlotWaitKind::Module;
    PortStatus status = PortStatus::Ok; // Opening: why not
    QString reason;                     // Opening: the words of the failure
    qint32 speed = 0;                   // OtherSpeed: the module's

    bool operator==(const SlotWait&) const = default;
};

// "no such device: waiting for it", "scan the unit id", ...
QString slotWaitWords(const SlotWait& wait);

} // namespace ardenza::station

Q_DECLARE_METATYPE(ardenza::station::SlotWait)
