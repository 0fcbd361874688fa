#pragma once

#include "station/JobPlanner.h"
#include "station/ModuleJob.h"
#include "station/PortReport.h"
#include "station/ScannedUnits.h"
#include "station/SlotWait.h"
#include "station/SpeedSearch.h"

#include "link/LinkSession.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QElapsedTimer;
class QEventLoop;

// One port's work, in its thread (its own where several run) with a session
// of its own: the plan once, or in production mode module after module until
// stopped.
namespace ardenza::station {

struct WorkerSettings {
    JobPlan plan;
    qint32 lineSpeed = registers::FactoryLineSpeed; // with autoSpeed, the first speed tried
    bool autoSpeed = false;                         // each module's speed is found first
    int timeoutMs = registers::ReplyTimeLimitMs;
    bool loop = false;
    bool keepTrace = false;    // the session's trace lines go into the report
    link::TraceSink liveTrace; // or straight here, from the worker's thread
    // Production mode: each module waits for a unit id from here first.
    ScannedUnits* scannedUnits = nullptr;
    int slot = 0; // the port's index among those given
    // Production mode: the device that a port's name as given (a by-path,
    // by-id or usb: name) names now, empty for none, so that an adapter
    // plugged back is found at its new node. Without it: the device first named.
    std::function<QString(const QString& port)> findDevice;
};

class PortWorker : public QObject {
    Q_OBJECT
public:
    // identity: the port, its device and USB identity; the rest is filled in.
    PortWorker(PortReport identity, WorkerSettings settings);
    ~PortWorker() override;

    // Both may be called from any thread. A stop lets the transaction in
    // progress end (in production mode: the module in progress), then ends
    // the work; abandoning ends a wait at once as well.
    void requestStop();
    void abandon();

    // Production mode: a read every this often while waiting for a module
    // to be put in or taken out. With the reply time limit after it, a
    // module that comes or goes shows on the board well within a second.
    static constexpr int PollIntervalMs = 250;

public slots:
    void run();

signals:
    void progressed(const ardenza::station::JobProgress& progress);
    // Production mode: a module's job begins, with the module's unit id (may be empty) ...
    void moduleIn(const QString& unitId);
    void moduleFinished(const ardenza::station::PortReport& report);
    // ... and the module that finished was taken out.
    void moduleOut();
    void waiting(const ardenza::station::SlotWait& what);
    void finished(const ardenza::station::PortReport& report);

private:
    enum class Probe { Answered, Silent, AdapterAway };

    void runOnce();
    void runLoop();
    // Production mode: each change of what the slot waits for, once.
    void say(const SlotWait& what);
    bool openSession(PortReport& report);
    link::SessionOptions sessionOptions();
    void adopt(std::unique_ptr<link::LinkSession> session);
    // A session, when there is one or a gone adapter is back.
    bool haveSession();
    bool findAdapterAgain();
    // Closed already when its device failed, hung up or vanished: the
    // session goes, the adapter is gone and looked for again at every poll.
    void dropFailedSession();
    // A module answers at the port's speed, or with autoSpeed at any; the line then talks at its speed.
    bool moduleComesIn(PortReport& report);
    // The module that was in answers at the speed it last answered at.
    bool moduleAnswers() { return probeModule() == Probe::Answered; }
    Probe probeModule();
    // The module's unit id once one is scanned; none once stopped, or
    // when none is left and none will come.
    ScannedUnits::Taken waitForUnitId(const std::function<void(const SlotWait&)>& say);
    // No module answers at the port's speed: whether one answers at another,
    // or the adapter is gone.
    SlotWait noModule();
    void runJob(PortReport& report, const std::atomic<bool>& stop);
    // Waits out the rest of the poll interval that began at since, and
    // begins the next; false once stopped.
    bool nextPoll(QElapsedTimer& since);
    bool pause(int ms);
    void wakeUp();

    PortReport identity_;
    WorkerSettings settings_;
    std::unique_ptr<link::LinkSession> session_;
    bool adapterGone_ = false;
    qint32 resumeSpeed_ = 0; // the line's speed when its adapter went
    std::optional<SlotWait> waitingFor_;
    OtherSpeedWatch otherSpeeds_;
    std::atomic<bool> stopRequested_ = false;
    std::atomic<bool> abandoned_ = false;
    QEventLoop* pause_ = nullptr;
    QStringList trace_;
};

} // namespace ardenza::station
