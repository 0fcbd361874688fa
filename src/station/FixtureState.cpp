/*
 * Holds the fixture snapshot behind a mutex and changes it, one slot or the whole fixture at a
 * time, on calls from any thread. Each change runs under the lock. If it is the first change since
 * the last snapshot(), changed() is emitted once the lock is released, and a reader re-arms the
 * signal by calling snapshot(). A caller may supply the clock used for phase starts and snapshot
 * times; without one the system time in UTC milliseconds is used.
 */
#include "station/FixtureState.h"

#include <QDateTime>

#include <utility>

namespace ardenza::station {
namespace {

SlotPhase outcomeOf(records::RecordStatus status)
{
    switch (status) {
    case records::RecordStatus::Passed:
        return SlotPhase::Passed;
    case records::RecordStatus::Differs:
        return SlotPhase::Differs;
    case records::RecordStatus::Failed:
    // Interrupted falls through with Failed, so both the tile and the fail count treat it as a
    // failure.
    case records::RecordStatus::Interrupted:
        break;
    }
    return SlotPhase::Failed;
}

void enter(SlotState& slot, SlotPhase phase, qint64 nowMs)
{
    slot.phase = phase;
    slot.sinceMs = nowMs;
}

} // namespace

// An empty Clock is replaced by the wall clock, so clock_ is always callable.
FixtureState::FixtureState(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

bool FixtureState::firstChangeSinceSnapshot()
{
    // True only when signalled_ was false, and it is set either way: of several changes with no
    // snapshot between them, only the first emits.
    return !std::exchange(signalled_, true);
}

void FixtureState::changeAll(const std::function<void(FixtureSnapshot&)>& change)
{
    bool emitNow = false;
    {
        const QMutexLocker lock(&mutex_);
        change(state_);
        emitNow = firstChangeSinceSnapshot();
    }
    // The emit comes after the lock is released, so a directly connected receiver can call
    // snapshot(), which takes the same non-recursive mutex.
    if (emitNow)
        emit changed();
}

template <typename Change> bool FixtureState::changeSlot(int slot, Change change)
{
    bool emitNow = false;
    {
        const QMutexLocker lock(&mutex_);
        // An out-of-range slot returns before firstChangeSinceSnapshot, so it neither changes the
        // state nor triggers an emit.
        if (slot < 0 || slot >= state_.slotStates.size())
            return false;
        change(state_.slotStates[slot], clock_());
        emitNow = firstChangeSinceSnapshot();
    }
    if (emitNow)
        emit changed();
    return true;
}

void FixtureState::setStation(const QString& station)
{
    changeAll([&](FixtureSnapshot& state) { state.station = station; });
}

void FixtureState::setProfile(const QString& name, const QString& sha256)
{
    changeAll([&](FixtureSnapshot& state) {
        state.profileName = name;
        state.profileSha256 = sha256;
    });
}

void FixtureState::setSlots(const QStringList& names)
{
    // The time is read once, so every new slot starts at the same moment. Recent results are
    // cleared along with the old slots.
    const qint64 nowMs = clock_();
    changeAll([&](FixtureSnapshot& state) {
        state.slotStates.clear();
        state.recent.clear();
        for (const QString& name : names)
            state.slotStates.append({.name = name, .sinceMs = nowMs});
    });
}

bool FixtureState::waiting(int slot, const QString& reason)
{
    return changeSlot(slot, [&](SlotState& state, qint64 nowMs) {
        enter(state, SlotPhase::Waiting, nowMs);
        state.unitId.clear();
        state.reason = reason;
    });
}

bool FixtureState::moduleIn(int slot, const QString& unitId)
{
    return changeSlot(slot, [&](SlotState& state, qint64 nowMs) {
        enter(state, SlotPhase::Writing, nowMs);
        state.registerNumber = 0;
        state.registerCount = 0;
        state.unitId = unitId;
        state.reason.clear();
        state.durationMs = 0;
    });
}

bool FixtureState::writing(int slot, int registerNumber, int registerCount)
{
    return changeSlot(slot, [&](SlotState& state, qint64 nowMs) {
        // Progress for a slot that is already writing keeps its phase start, so sinceMs marks the
        // first register, not the latest one.
        if (state.phase != SlotPhase::Writing)
            enter(state, SlotPhase::Writing, nowMs);
        state.registerNumber = registerNumber;
        state.registerCount = registerCount;
    });
}

bool FixtureState::verifying(int slot)
{
    return changeSlot(slot,
                      [](SlotState& state, qint64 nowMs) { enter(state, SlotPhase::Verifying, nowMs); });
}

bool FixtureState::finished(int slot, records::RecordStatus status, const QString& reason, double durationMs)
{
    const SlotPhase outcome = outcomeOf(status);
    // The lambda runs under the lock, so the recent list is changed with the slot.
    return changeSlot(slot, [&](SlotState& state, qint64 nowMs) {
        enter(state, outcome, nowMs);
        state.reason = outcome == SlotPhase::Passed ? QString() : reason;
        state.durationMs = durationMs;
        (outcome == SlotPhase::Passed ? state.passed : state.failed) += 1;
        // position counts from 1, so slot 0 shows as 1.
        state_.recent.prepend({.position = slot + 1,
                               .slotName = state.name,
                               .unitId = state.unitId,
                               .outcome = outcome,
                               .reason = state.reason,
                               .finishedMs = nowMs,
                               .durationMs = durationMs});
        // One prepend followed by one trim keeps the list newest first with at most RecentCount
        // entries: the 21st result drops the oldest.
        if (state_.recent.size() > FixtureSnapshot::RecentCount)
            state_.recent.removeLast();
    });
}

bool FixtureState::takenOut(int slot)
{
    return changeSlot(slot, [](SlotState& state, qint64 nowMs) { enter(state, SlotPhase::TakenOut, nowMs); });
}

bool FixtureState::adapterGone(int slot, const QString& notice)
{
    // The notice changes neither phase nor sinceMs, so the tile keeps what it showed beneath the
    // notice.
    return changeSlot(slot, [&](SlotState& state, qint64) { state.notice = notice; });
}

bool FixtureState::adapterBack(int slot)
{
    return changeSlot(slot, [](SlotState& state, qint64) { state.notice.clear(); });
}

FixtureSnapshot FixtureState::snapshot()
{
    // The clock is read before the lock is taken. Resetting signalled_ makes the next change emit
    // again.
    const qint64 nowMs = clock_();
    const QMutexLocker lock(&mutex_);
    signalled_ = false;
    FixtureSnapshot copy = state_;
    copy.takenMs = nowMs;
    return copy;
}

} // namespace ardenza::station
