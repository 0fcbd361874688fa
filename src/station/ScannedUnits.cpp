/*
 * Hands scanned unit ids to slots under one mutex: scan is fed from the main thread, while take,
 * leave and putBack are called from the port threads. offer routes each id either to a waiting
 * slot, through given_, or into the kept_ queue. A slot that finds nothing joins waitingSlots_ and
 * is served in the order slots began to wait. changed is emitted only after the lock is released.
 */
#include "station/ScannedUnits.h"

#include <QMutexLocker>

#include <algorithm>

namespace ardenza::station {

ScannedUnits::ScannedUnits(int slotCount) : slotCount_(slotCount) {}

std::optional<int> ScannedUnits::slotLine(QStringView line)
{
    static constexpr QLatin1StringView Prefix("slot:");
    // The prefix is matched case-insensitively, and the rest must parse as an integer. For
    // example, "Slot:2" gives 2, while "slot:x" gives nothing and is then treated as an id.
    if (!line.startsWith(Prefix, Qt::CaseInsensitive))
        return std::nullopt;
    bool number = false;
    const int position = line.sliced(Prefix.size()).toInt(&number);
    return number ? std::optional(position) : std::nullopt;
}

ScannedUnits::Scan ScannedUnits::scan(const QString& line)
{
    const std::optional<int> position = slotLine(line);
    {
        const QMutexLocker lock(&mutex_);
        if (position) {
            // "slot:0" or a slot past the count is refused and leaves any earlier choice standing.
            if (*position < 1 || *position > slotCount_)
                return Scan::NoSuchSlot;
            // Stored from 0; a later "slot:N" replaces an earlier one.
            chosen_ = *position - 1;
            return Scan::SlotChosen;
        }
        // A repeated id is refused and does not use up the chosen slot.
        if (scanned_.contains(line))
            return Scan::Repeated;
        scanned_.insert(line);
        // The chosen slot is used up by this id, which joins the back of the queue.
        offer({line, std::exchange(chosen_, std::nullopt)}, false);
    }
    emit changed();
    return Scan::Kept;
}

void ScannedUnits::close()
{
    {
        const QMutexLocker lock(&mutex_);
        closed_ = true;
    }
    emit changed();
}

ScannedUnits::Taken ScannedUnits::take(int slot)
{
    const QMutexLocker lock(&mutex_);
    // An id given to this slot while it waited comes first.
    if (const auto given = given_.constFind(slot); given != given_.cend()) {
        const Scanned scanned = *given;
        given_.erase(given);
        return taken(scanned);
    }
    // A slot already in line skips kept_, because while any slot waits kept_ holds no id it could
    // take.
    if (!waitingSlots_.contains(slot)) {
        // An id kept for this slot comes before the others.
        auto found =
            std::find_if(kept_.begin(), kept_.end(), [slot](const Scanned& s) { return s.slot == slot; });
        // Ids kept for other slots are skipped; the oldest id kept for no slot is taken.
        if (found == kept_.end())
            found = std::find_if(kept_.begin(), kept_.end(), [](const Scanned& s) { return !s.slot; });
        if (found != kept_.end())
            return taken(kept_.takeAt(found - kept_.begin()));
        waitingSlots_.append(slot);
    }
    // closed tells a slot with no id whether to stop waiting.
    return {.closed = closed_};
}

void ScannedUnits::leave(int slot)
{
    {
        const QMutexLocker lock(&mutex_);
        waitingSlots_.removeOne(slot);
        const auto given = given_.constFind(slot);
        if (given == given_.cend())
            return;
        const Scanned scanned = *given;
        given_.erase(given);
        // An id given but not yet taken goes to the front, ahead of newer ids.
        offer(scanned, true);
    }
    // The id may be another waiting slot's now.
    emit changed();
}

void ScannedUnits::putBack(const Taken& taken)
{
    {
        const QMutexLocker lock(&mutex_);
        offer({*taken.id, taken.keptFor}, true);
    }
    emit changed();
}

void ScannedUnits::offer(const Scanned& scanned, bool first)
{
    // An id kept for a slot goes only to that slot if it waits; any other id goes to the slot
    // waiting longest. For example, with slots 2 and 0 waiting, an id kept for 0 goes to 0,
    // leaving 2.
    const auto waiting =
        scanned.slot ? waitingSlots_.indexOf(*scanned.slot) : (waitingSlots_.isEmpty() ? -1 : 0);
    if (waiting >= 0) {
        given_.insert(waitingSlots_.takeAt(waiting), scanned);
        return;
    }
    if (first)
        kept_.prepend(scanned);
    else
        kept_.append(scanned);
}

} // namespace ardenza::station
