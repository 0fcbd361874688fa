#pragma once

#include "station/ModuleJob.h"
#include "station/PortReport.h"
#include "station/SlotWait.h"

#include <QList>
#include <QString>

// What a station run tells as it goes, as values, on the main thread; its
// caller decides what is shown and what it means. port: the index among the
// ports given, from 0.
namespace ardenza::station {

// A port's modules in production mode, as the fixture counted them.
struct SlotTally {
    int modules = 0;
    int passed = 0;
};

struct RunOutcome {
    // Each port's report as it ended: one-shot, its job's with its record
    // kept; production mode, the port's own (ok, or why it never ran).
    QList<PortReport> ports;
    bool interrupted = false;
    bool storeRefused = false; // see JobRecorder::storeRefused
    QList<SlotTally> tallies;  // production mode: one a port
};

class RunSink {
public:
    virtual ~RunSink() = default;

    // Each value is for whoever wants it: a sink takes only what it shows.

    // Production mode: a module's job begins, with its unit id (may be empty).
    virtual void moduleStarted(int /*port*/, const QString& /*unitId*/) {}
    // A step of the job in progress: register n of the plan's.
    virtual void progressed(int /*port*/, const JobProgress& /*progress*/) {}
    // Production mode: a module's job ended, its record not yet kept.
    virtual void moduleFinished(int /*port*/, const PortReport& /*report*/) {}
    // Production mode: what the slot waits for, each change once; the module taken out.
    virtual void slotWaiting(int /*port*/, const SlotWait& /*wait*/) {}
    virtual void moduleOut(int /*port*/) {}
    // In port order, once each port's work is over; one-shot, with its job's
    // report, its record not yet kept.
    virtual void portFinished(int /*port*/, const PortReport& /*report*/) {}
    // A job's record kept, in the order the jobs ended: the report with its
    // record id, or record-not-stored.
    virtual void recordKept(int /*port*/, const PortReport& /*report*/) {}
    // Every port finished and every record kept.
    virtual void runFinished(const RunOutcome& /*outcome*/) {}
};

} // namespace ardenza::station
