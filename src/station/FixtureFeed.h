#pragma once

#include "station/PortReport.h"
#include "station/SlotWait.h"

#include <QList>
#include <QObject>

// Shows a production loop on the fixture's state: each port's module as it
// comes in, is written and verified, ends and is taken out, and what a slot
// waits for when it is more than a module. A module's end shows once its
// record is kept, like its line.
namespace ardenza::station {

class FixtureState;
class JobRunner;

class FixtureFeed : public QObject {
    Q_OBJECT
public:
    FixtureFeed(JobRunner& runner, FixtureState& fixture);

    // port: the index among the ports given. The report as it ended, record kept.
    void moduleKept(int port, const PortReport& report);

private:
    struct Slot {
        bool recordPending = false; // finished, its record not yet kept
        bool outMeanwhile = false;  // and taken out before that
        bool reasonShown = false;   // the tile says what the slot waits for
        bool adapterGone = false;   // and that its adapter is gone
    };
    void moduleOut(int port);
    void waiting(int port, const SlotWait& wait);
    void adapterBack(int port);

    FixtureState& fixture_;
    QList<Slot> slots_;
};

} // namespace ardenza::station
