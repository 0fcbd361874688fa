#pragma once

#include "station/FixtureSnapshot.h"

#include "records/model/ModuleRecord.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

// The fixture's live state, fed by whatever runs the loop and read by the
// board. Every method may be called from any thread. A feed call takes a
// lock for a few assignments and posts at most one event: changed() is
// emitted once after a quiet spell, and again only after the next
// snapshot(), however many changes come in between.
namespace ardenza::station {

class FixtureState : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // UTC ms since the epoch

    explicit FixtureState(Clock clock = {}, QObject* parent = nullptr);

    void setStation(const QString& station);
    void setProfile(const QString& name, const QString& sha256);
    // One slot per port, in the order the ports were given; every slot waiting.
    void setSlots(const QStringList& names);

    // slot: the port's index among those given, from 0. False, with
    // nothing changed, for a slot that does not exist.
    // reason: what the slot waits for when it is more than a module ("scan the unit id").
    bool waiting(int slot, const QString& reason = {});
    bool moduleIn(int slot, const QString& unitId);
    bool writing(int slot, int registerNumber, int registerCount);
    bool verifying(int slot);
    // Interrupted shows as failed; reason is the message, empty when passed.
    bool finished(int slot, records::RecordStatus status, const QString& reason, double durationMs);
    bool takenOut(int slot);
    // Whatever the slot's phase, it cannot go on until its adapter is back.
    bool adapterGone(int slot, const QString& notice);
    bool adapterBack(int slot);

    FixtureSnapshot snapshot();

signals:
    void changed();

private:
    template <typename Change> bool changeSlot(int slot, Change change);
    void changeAll(const std::function<void(FixtureSnapshot&)>& change);
    // With the lock held: whether changed() is due, emitted once the lock is released.
    bool firstChangeSinceSnapshot();

    Clock clock_;
    mutable QMutex mutex_;
    FixtureSnapshot state_;
    bool signalled_ = false; // changed() went out and no snapshot was taken since
};

} // namespace ardenza::station
