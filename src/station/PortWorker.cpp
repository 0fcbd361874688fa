/*
 * Runs one port's work on the worker's thread. run() picks a single pass (runOnce) or production
 * mode (runLoop). A single pass opens a session, finds the module's speed if asked, runs the job
 * once and emits finished. Production mode repeats these steps until stopped: wait for a module,
 * take a scanned unit id, run the job, then wait for the module to be taken out. Every helper that
 * touches the line calls dropFailedSession afterwards. It turns a closed session into the
 * adapter-gone state (adapterGone_, resumeSpeed_), which haveSession later repairs by reopening.
 * requestStop and abandon set atomic flags and queue wakeUp, which ends whichever event loop
 * pause_ names.
 */
#include "station/PortWorker.h"

#include "station/ModuleJob.h"
#include "station/ScannedUnits.h"
#include "station/SpeedSearch.h"
#include "wording/PortWords.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace ardenza::station {

PortWorker::PortWorker(PortReport identity, WorkerSettings settings)
    : identity_(std::move(identity)), settings_(std::move(settings)), resumeSpeed_(settings_.lineSpeed),
      otherSpeeds_(settings_.lineSpeed)
{
    identity_.lineSpeed = settings_.lineSpeed;
}

PortWorker::~PortWorker() = default;

void PortWorker::requestStop()
{
    // The flag is set before wakeUp is queued, so the check after a quit event loop already sees
    // it. The queued call runs wakeUp on this object's thread, where pause_ is read and written.
    stopRequested_ = true;
    QMetaObject::invokeMethod(this, &PortWorker::wakeUp, Qt::QueuedConnection);
}

void PortWorker::abandon()
{
    stopRequested_ = true;
    // In production mode, abandoned_ is the stop flag handed to runJob, so only abandon cuts the
    // module in progress short; requestStop lets it finish.
    abandoned_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The session is abandoned on the worker's own thread, and only if one is still held.
            if (session_)
                session_->abandon();
            wakeUp();
        },
        Qt::QueuedConnection);
}

void PortWorker::run()
{
    if (settings_.loop)
        runLoop();
    else
        runOnce();
}

void PortWorker::runOnce()
{
    PortReport report = identity_;
    QElapsedTimer clock;
    clock.start();
    report.startedMs = QDateTime::currentMSecsSinceEpoch();
    // At a known speed the job's first read is the probe.
    if (openSession(report) && (!settings_.autoSpeed || moduleComesIn(report)))
        runJob(report, stopRequested_);
    // A fixed speed that got no reply is followed by a search of the other speeds, to name where
    // the module does answer. This needs a session that survived dropFailedSession.
    if (report.status == PortStatus::NoReply && !settings_.autoSpeed && session_)
        report.answersAt = findOtherSpeed(*session_, settings_.lineSpeed, stopRequested_);
    session_.reset();
    report.elapsedMs = double(clock.nsecsElapsed()) / 1e6;
    // The trace collected for this run moves into the report, and trace_ is left empty.
    report.trace = std::exchange(trace_, {});
    emit finished(report);
}

void PortWorker::runLoop()
{
    // Wraps the member in a callable so waitForUnitId can take it as a std::function.
    const auto say = [this](const SlotWait& what) { this->say(what); };
    int module = 0;
    QElapsedTimer poll;
    poll.start();
    while (!stopRequested_) {
        PortReport report = identity_;
        // The port is opened directly only while no adapter is marked gone. A gone adapter is
        // looked for through haveSession inside moduleComesIn instead. An open failure is told as
        // Opening with its reason and tried again after a poll.
        if (!session_ && !adapterGone_ && !openSession(report)) {
            say({.kind = SlotWaitKind::Opening, .status = report.status, .reason = report.message});
            nextPoll(poll);
            continue;
        }
        if (!moduleComesIn(report)) {
            // Without a module, noModule tells whether one answers at another speed or the adapter
            // went.
            say(noModule());
            nextPoll(poll);
            continue;
        }
        // The adapter may have come back at another node meanwhile.
        report.device = identity_.device;
        report.adapterDriver = identity_.adapterDriver;
        report.latencyTimerMs = identity_.latencyTimerMs;
        if (settings_.scannedUnits) {
            const ScannedUnits::Taken unit = waitForUnitId(say);
            // No id means a stop or a closed input, so the loop ends.
            if (!unit.id)
                break;
            // A module taken out while it waited leaves its id to the next; one
            // that found its id scanned already has just answered.
            if (waitingFor_ && waitingFor_->kind == SlotWaitKind::UnitId && !moduleAnswers()) {
                settings_.scannedUnits->putBack(unit);
                continue;
            }
            report.unitId = *unit.id;
        }
        // A module in progress is finished even when a stop comes meanwhile.
        QElapsedTimer clock;
        clock.start();
        report.startedMs = QDateTime::currentMSecsSinceEpoch();
        // Counts the modules whose job began; the final report carries the count.
        report.module = ++module;
        emit moduleIn(report.unitId);
        runJob(report, abandoned_);
        report.elapsedMs = double(clock.nsecsElapsed()) / 1e6;
        report.trace = std::exchange(trace_, {});
        emit moduleFinished(report);
        // A module cut short by a pull went with its adapter: the slot waits for the adapter alone.
        Probe probe = Probe::AdapterAway;
        if (!adapterGone_) {
            say({.kind = SlotWaitKind::TakeOut});
            // A pulled adapter ends the wait too: whatever answers once it is back is the next module.
            probe = Probe::Answered;
            // Polls until the probe stops answering: Silent means taken out, and AdapterAway means
            // the adapter went. A stop ends the wait with probe still Answered.
            while (nextPoll(poll) && (probe = probeModule()) == Probe::Answered) {
            }
        }
        // The next module is looked for at the port's own speed again.
        if (session_)
            session_->setLineSpeed(settings_.lineSpeed);
        resumeSpeed_ = settings_.lineSpeed;
        // moduleOut is emitted only when the module was seen taken out, not on a stop or a lost
        // adapter.
        if (!stopRequested_ && probe == Probe::Silent)
            emit moduleOut();
    }
    session_.reset();
    // The last report is the identity with the module count, not any module's result.
    PortReport last = identity_;
    last.module = module;
    emit finished(last);
}

void PortWorker::say(const SlotWait& what)
{
    // An empty waitingFor_ differs from every value, so the first wait is always told; a repeated
    // wait is told once.
    if (what != waitingFor_)
        emit waiting(*(waitingFor_ = what));
}

link::SessionOptions PortWorker::sessionOptions()
{
    link::SessionOptions options{.replyTimeLimitMs = settings_.timeoutMs};
    // A live sink takes precedence; keepTrace alone collects the lines into trace_, which each
    // report then takes.
    if (settings_.liveTrace)
        options.trace = settings_.liveTrace;
    else if (settings_.keepTrace)
        options.trace = [this](const QString& line) { trace_.append(line); };
    return options;
}

bool PortWorker::openSession(PortReport& report)
{
    link::SessionOpening opening =
        ardenza::link::openSession({identity_.device, settings_.lineSpeed}, sessionOptions());
    // On failure session_ is left as it was, and the report gets the cause and its wording.
    if (!opening.session) {
        report.status = portStatusOf(opening.failure.cause);
        report.message = wording::openFailureReason(opening.failure);
        return false;
    }
    adopt(std::move(opening.session));
    report.adapterDriver = identity_.adapterDriver;
    report.latencyTimerMs = identity_.latencyTimerMs;
    return true;
}

void PortWorker::adopt(std::unique_ptr<link::LinkSession> session)
{
    session_ = std::move(session);
    // What the adapter was like when found goes into every report of this opening.
    const link::AdapterTiming& found = session_->adapterLatency().found;
    identity_.adapterDriver = found.driver;
    identity_.latencyTimerMs = found.latencyTimerMs;
}

bool PortWorker::haveSession()
{
    // Reopening is tried only for an adapter marked gone. With no session and no gone adapter,
    // this returns false.
    return session_ || (adapterGone_ && findAdapterAgain());
}

bool PortWorker::findAdapterAgain()
{
    // findDevice gives the port's current node, and an empty one means not back yet. The reopen is
    // at resumeSpeed_, the speed the line had when the adapter went.
    const QString device = settings_.findDevice ? settings_.findDevice(identity_.port) : identity_.device;
    if (device.isEmpty())
        return false;
    link::SessionOpening opening = ardenza::link::openSession({device, resumeSpeed_}, sessionOptions());
    if (!opening.session)
        return false;
    identity_.device = device;
    adopt(std::move(opening.session));
    adapterGone_ = false;
    return true;
}

void PortWorker::dropFailedSession()
{
    // Nothing happens when there is no session or it is still open. A closed session is dropped,
    // and its speed is saved for reopening.
    if (!session_ || session_->isOpen())
        return;
    resumeSpeed_ = session_->lineSpeed();
    session_.reset();
    adapterGone_ = true;
    say({.kind = SlotWaitKind::AdapterGone});
}

bool PortWorker::moduleComesIn(PortReport& report)
{
    if (!settings_.autoSpeed)
        return moduleAnswers();
    if (!haveSession())
        return false;
    // The search tries settings_.lineSpeed first. Without an answer, the session is left back at
    // that speed.
    const SpeedSearch search = findModuleSpeed(*session_, settings_.lineSpeed, stopRequested_);
    dropFailedSession();
    if (!search.found) {
        report.status = PortStatus::NoReply;
        // A line speed of 0 marks that no speed was found.
        report.lineSpeed = 0;
        report.message = speedSearchFailure(search);
        return false;
    }
    report.lineSpeed = *search.found;
    return true;
}

PortWorker::Probe PortWorker::probeModule()
{
    if (!haveSession())
        return Probe::AdapterAway;
    const bool answered =
        session_->readRegister(registers::registerEntry(registers::ProbeRegister).address).acknowledged();
    dropFailedSession();
    // A read that closed the session counts as the adapter away, whatever it returned.
    if (!session_)
        return Probe::AdapterAway;
    return answered ? Probe::Answered : Probe::Silent;
}

ScannedUnits::Taken PortWorker::waitForUnitId(const std::function<void(const SlotWait&)>& say)
{
    ScannedUnits& units = *settings_.scannedUnits;
    // Connected before the first look, so that no id that comes meanwhile is missed.
    QEventLoop loop;
    connect(&units, &ScannedUnits::changed, &loop, &QEventLoop::quit);
    while (!stopRequested_) {
        const ScannedUnits::Taken taken = units.take(settings_.slot);
        if (taken.id)
            return taken;
        if (taken.closed) {
            say({.kind = SlotWaitKind::InputClosed});
            stopRequested_ = true;
            break;
        }
        say({.kind = SlotWaitKind::UnitId});
        // pause_ names this loop, so a wakeUp from requestStop or abandon ends the wait as well as
        // a changed signal does.
        pause_ = &loop;
        loop.exec();
        pause_ = nullptr;
    }
    // On a stop or closed input the slot leaves the queue, and an id already given to it goes back
    // to the others.
    units.leave(settings_.slot);
    return {};
}

SlotWait PortWorker::noModule()
{
    std::optional<qint32> other;
    // The other speeds are watched only at a fixed speed, because an automatic search has tried
    // them all already.
    if (!settings_.autoSpeed && session_) {
        other = otherSpeeds_.poll(*session_);
        dropFailedSession();
    }
    if (adapterGone_)
        return {.kind = SlotWaitKind::AdapterGone};
    // A default SlotWait is the plain Module wait.
    return other ? SlotWait{.kind = SlotWaitKind::OtherSpeed, .speed = *other} : SlotWait{};
}

void PortWorker::runJob(PortReport& report, const std::atomic<bool>& stop)
{
    ModuleJob job(settings_.plan, *session_, stop,
                  [this](const JobProgress& progress) { emit progressed(progress); });
    job.run(report);
    // A job that lost its device leaves the adapter marked gone for the next poll.
    dropFailedSession();
}

bool PortWorker::nextPoll(QElapsedTimer& since)
{
    // Waits the rest of the interval, never less than zero. For example, 100 ms already spent
    // pauses 150 ms, and 400 ms spent pauses 0.
    const bool going = pause(int(PollIntervalMs - std::min<qint64>(PollIntervalMs, since.elapsed())));
    since.start();
    return going;
}

bool PortWorker::pause(int ms)
{
    // A stop that came before the pause skips the wait entirely.
    if (stopRequested_)
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    pause_ = &loop;
    loop.exec();
    pause_ = nullptr;
    // A stop that came during the pause also reports false.
    return !stopRequested_;
}

void PortWorker::wakeUp()
{
    // No pause in progress means the stop flag is seen at the next check.
    if (pause_)
        pause_->quit();
}

} // namespace ardenza::station
