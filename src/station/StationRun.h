#pragma once

#include "station/FixtureState.h"
#include "station/JobRunner.h"
#include "station/PortReport.h"
#include "station/PortWorker.h"
#include "station/RunSink.h"
#include "station/ScannedUnits.h"

#include <QList>

#include <memory>

// One run of a plan on the ports given, one-shot (the plan once on each) or
// in production mode (module after module until stopped), as the settings
// say: the runner, each job's record handed to the recorder, the fixture's
// state fed, and what happens told to a sink as values.
namespace ardenza::station {

class FixtureFeed;
class JobRecorder;
class RunSink;

class StationRun {
public:
    enum class UnitIds {
        Given,   // on the ports' reports, or none
        Scanned, // production mode: each module waits for one from scannedUnits()
    };

    // ports: as they were resolved; the store must be ready.
    StationRun(QList<PortReport> ports, WorkerSettings settings, JobRecorder& recorder,
               UnitIds unitIds = UnitIds::Given);
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    // A slot per port, in their order, named by its socket where it has one.
    FixtureState& fixture() { return fixture_; }
    ScannedUnits& scannedUnits() { return scannedUnits_; }

    // Returns once every port has finished and every record is kept.
    void run(RunSink& sink);

    // As JobRunner's: the first lets what is in progress finish, any later one abandons it.
    void interrupt() { runner_.interrupt(); }
    bool wasInterrupted() const { return runner_.wasInterrupted(); }

private:
    void keep(int port, const PortReport& report, RunSink& sink);
    QList<SlotTally> tallies();

    JobRecorder& recorder_;
    const bool loop_;
    ScannedUnits scannedUnits_;
    FixtureState fixture_;
    JobRunner runner_;
    FixtureFeed* feed_ = nullptr; // production mode; the runner's child
    QList<PortReport> kept_;      // one-shot: each port's report once its record is kept
};

} // namespace ardenza::station
