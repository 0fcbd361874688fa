/*
 * Runs one plan on the resolved ports and reports what happens to a sink. The constructor builds
 * the JobRunner, names one fixture slot per port, and in production mode attaches a FixtureFeed.
 * run() ties the runner's signals to the sink for that call only, then blocks in runner_.run().
 * Each report goes to the recorder through keep(). The recorder's callback sends the kept record
 * to the feed in production mode, or to kept_ in one-shot mode, and then tells the sink.
 */
#include "station/StationRun.h"

#include "station/FixtureFeed.h"
#include "station/JobRecorder.h"
#include "station/RecordContent.h"

namespace ardenza::station {
namespace {

// Gives one name per port, in the ports' order, so slot i belongs to port i. The name is the
// device's by-path name, or the port's own name when there is no device or byPathName gives
// nothing.
QStringList slotNames(const QList<PortReport>& ports)
{
    QStringList names;
    for (const PortReport& port : ports) {
        const QString byPath = port.device.isEmpty() ? QString() : byPathName(port.device);
        names.append(byPath.isEmpty() ? port.port : byPath);
    }
    return names;
}

// Only Scanned gives the workers the run's ScannedUnits; with Given the settings pass through as
// they came. The address is of scannedUnits_, which is declared before runner_ and so already
// exists.
WorkerSettings withUnitIds(WorkerSettings settings, ScannedUnits& scanned, StationRun::UnitIds unitIds)
{
    if (unitIds == StationRun::UnitIds::Scanned)
        settings.scannedUnits = &scanned;
    return settings;
}

} // namespace

// Members are set up in declaration order, so loop_ reads settings.loop before runner_ takes the
// settings by move.
StationRun::StationRun(QList<PortReport> ports, WorkerSettings settings, JobRecorder& recorder,
                       UnitIds unitIds)
    : recorder_(recorder), loop_(settings.loop), scannedUnits_(int(ports.size())),
      runner_(ports, withUnitIds(std::move(settings), scannedUnits_, unitIds))
{
    fixture_.setSlots(slotNames(ports));
    // The fixture counts every port's modules, for the tallies and the board.
    if (loop_)
        feed_ = new FixtureFeed(runner_, fixture_);
}

StationRun::~StationRun() = default;

void StationRun::run(RunSink& sink)
{
    // The sink hears of the changes after the fixture has taken them.
    QObject during;
    // The local QObject `during` owns every connection made here, so all of them end when run()
    // returns and no later runner signal can reach the sink.
    QObject::connect(&runner_, &JobRunner::moduleIn, &during,
                     [&sink](int port, const QString& unitId) { sink.moduleStarted(port, unitId); });
    QObject::connect(&runner_, &JobRunner::progressed, &during,
                     [&sink](int port, const JobProgress& progress) { sink.progressed(port, progress); });
    // The sink hears of the finish before the report goes to the recorder; recordKept comes
    // afterwards, from the recorder's callback.
    QObject::connect(&runner_, &JobRunner::moduleFinished, &during,
                     [this, &sink](int port, const PortReport& report) {
                         sink.moduleFinished(port, report);
                         keep(port, report, sink);
                     });
    QObject::connect(&runner_, &JobRunner::waiting, &during,
                     [&sink](int port, const SlotWait& wait) { sink.slotWaiting(port, wait); });
    QObject::connect(&runner_, &JobRunner::moduleOut, &during, [&sink](int port) { sink.moduleOut(port); });
    // portFinished carries no index, so ports are numbered in the order their finishes arrive.
    int finishedPorts = 0;
    QObject::connect(&runner_, &JobRunner::portFinished, &during,
                     [this, &sink, &finishedPorts](const PortReport& report) {
                         const int port = finishedPorts++;
                         sink.portFinished(port, report);
                         // In production mode each module's report was already kept on
                         // moduleFinished, so only a one-shot run keeps the port's final report
                         // here.
                         if (!loop_)
                             keep(port, report, sink);
                     });
    const QList<PortReport> ports = runner_.run();
    recorder_.finish();
    // One-shot reports kept_, in the order the records were kept. Production reports the runner's
    // own list plus a tally per slot.
    sink.runFinished({.ports = loop_ ? ports : kept_,
                      .interrupted = runner_.wasInterrupted(),
                      .storeRefused = recorder_.storeRefused(),
                      .tallies = loop_ ? tallies() : QList<SlotTally>()});
}

void StationRun::keep(int port, const PortReport& report, RunSink& sink)
{
    // Captures port by value, since when the callback runs is up to the recorder.
    recorder_.keep(report, [this, &sink, port](const PortReport& ended) {
        if (feed_)
            feed_->moduleKept(port, ended);
        else
            kept_.append(ended);
        sink.recordKept(port, ended);
    });
}

QList<SlotTally> StationRun::tallies()
{
    QList<SlotTally> tallies;
    // A slot's module count is its passes plus its failures, taken in slot order.
    for (const SlotState& slot : fixture_.snapshot().slotStates)
        tallies.append({.modules = slot.passed + slot.failed, .passed = slot.passed});
    return tallies;
}

} // namespace ardenza::station
