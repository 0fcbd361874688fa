/*
 * Turns the job runner's signals into calls on the fixture state, keeping one Slot of flags per
 * port for what the signals alone do not carry. A module's end is held back: moduleFinished only
 * marks its record pending, and the outcome reaches the tile when moduleKept is called with the
 * kept report. A take-out that arrives in between is remembered and shown right after the outcome.
 * Adapter-gone notices and wait reasons are tracked, so each is cleared only when something else
 * arrives.
 */
#include "station/FixtureFeed.h"

#include "station/FixtureState.h"
#include "station/JobRunner.h"
#include "station/RecordContent.h"

namespace ardenza::station {

FixtureFeed::FixtureFeed(JobRunner& runner, FixtureState& fixture)
    : QObject(&runner), fixture_(fixture), slots_(runner.portCount())
{
    // Clears any adapter-gone notice before the tile turns to writing.
    connect(&runner, &JobRunner::moduleIn, this, [this](int port, const QString& unitId) {
        adapterBack(port);
        fixture_.moduleIn(port, unitId);
    });
    connect(&runner, &JobRunner::progressed, this, [this](int port, const JobProgress& progress) {
        // The reads before the writes show as the writing's beginning.
        if (progress.stage == JobStage::Writing)
            fixture_.writing(port, progress.stageDone, progress.stageTotal);
        else if (progress.stage == JobStage::Verifying)
            fixture_.verifying(port);
    });
    connect(&runner, &JobRunner::moduleFinished, this,
            [this](int port) { slots_[port].recordPending = true; });
    connect(&runner, &JobRunner::moduleOut, this, &FixtureFeed::moduleOut);
    connect(&runner, &JobRunner::waiting, this, &FixtureFeed::waiting);
}

void FixtureFeed::moduleKept(int port, const PortReport& report)
{
    fixture_.finished(port, recordStatus(report.status), report.message, report.elapsedMs);
    Slot& slot = slots_[port];
    slot.recordPending = false;
    // A take-out seen while the record was pending is shown only now, after the outcome, so the
    // tile ends as taken out.
    if (std::exchange(slot.outMeanwhile, false))
        fixture_.takenOut(port);
}

void FixtureFeed::waiting(int port, const SlotWait& wait)
{
    Slot& slot = slots_[port];
    if (wait.kind == SlotWaitKind::AdapterGone) {
        // Over whatever the tile shows, until the slot waits for anything else.
        fixture_.adapterGone(port, slotWaitWords(wait));
        slot.adapterGone = true;
        return;
    }
    adapterBack(port);
    switch (wait.kind) {
    case SlotWaitKind::Opening:
    case SlotWaitKind::OtherSpeed:
    case SlotWaitKind::UnitId:
        fixture_.waiting(port, slotWaitWords(wait));
        slot.reasonShown = true;
        break;
    case SlotWaitKind::Module:
        // A module wait is sent only to replace a reason the tile shows, with an empty reason.
        // Otherwise the tile keeps its phase, for example taken out.
        if (std::exchange(slot.reasonShown, false))
            fixture_.waiting(port);
        break;
    case SlotWaitKind::TakeOut:
    case SlotWaitKind::InputClosed:
    case SlotWaitKind::AdapterGone:
        break;
    }
}

void FixtureFeed::adapterBack(int port)
{
    if (std::exchange(slots_[port].adapterGone, false))
        fixture_.adapterBack(port);
}

void FixtureFeed::moduleOut(int port)
{
    // While the record is pending, the take-out is deferred to moduleKept so that it cannot be
    // overwritten by the outcome.
    if (slots_[port].recordPending)
        slots_[port].outMeanwhile = true;
    else
        fixture_.takenOut(port);
}

} // namespace ardenza::station
