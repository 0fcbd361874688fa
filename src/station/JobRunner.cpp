/*
 * Starts a PortWorker for each port whose report is still ok, and blocks in a local event loop
 * until all are done. Each worker runs in a thread of its own, or on the caller's thread when it
 * is the only port to run. Worker signals reach the runner on its own thread, tagged with the
 * port's index. takeReport stores each final report and emits portFinished strictly in port order,
 * so a port that finishes early waits for those before it. Ports that are not run count as
 * finished from the start.
 */
#include "station/JobRunner.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>

namespace ardenza::station {

JobRunner::JobRunner(QList<PortReport> ports, WorkerSettings settings) : settings_(std::move(settings))
{
    // Queued connections from the workers' threads carry these types, so they are registered
    // before any worker can emit.
    qRegisterMetaType<PortReport>();
    qRegisterMetaType<JobProgress>();
    qRegisterMetaType<SlotWait>();
    for (PortReport& report : ports)
        runs_.append({std::move(report)});
}

JobRunner::~JobRunner()
{
    for (PortRun& portRun : runs_) {
        if (portRun.thread) {
            // A worker is deleted only after its thread's loop has quit and the thread has
            // returned, so it is never destroyed while running there.
            portRun.thread->quit();
            portRun.thread->wait();
        }
        delete portRun.worker;
        delete portRun.thread;
    }
}

QList<PortReport> JobRunner::run()
{
    QEventLoop allFinished;
    connect(this, &JobRunner::portFinished, &allFinished, [this, &allFinished] {
        // portFinished is emitted once per port, in order, so the count handed on reaching the
        // number of ports means the last one is out.
        if (handedOn_ == runs_.size())
            allFinished.quit();
    });
    const auto toRun = std::count_if(runs_.begin(), runs_.end(), [](const PortRun& portRun) {
        return portRun.report.status == PortStatus::Ok;
    });
    for (int index = 0; index < runs_.size(); ++index) {
        PortRun& portRun = runs_[index];
        if (portRun.report.status != PortStatus::Ok) {
            portRun.finished = true;
            continue;
        }
        WorkerSettings settings = settings_;
        settings.slot = index;
        portRun.worker = new PortWorker(portRun.report, settings);
        // A port alone runs here: its waits run this thread's events, the
        // signals' included, and a thread of its own would only cost its start.
        if (toRun == 1) {
            // Queued, so run starts only once allFinished.exec() below is turning this thread's
            // events.
            QMetaObject::invokeMethod(portRun.worker, &PortWorker::run, Qt::QueuedConnection);
        } else {
            portRun.thread = new QThread;
            portRun.worker->moveToThread(portRun.thread);
            connect(portRun.thread, &QThread::started, portRun.worker, &PortWorker::run);
        }
        // These lambdas run on the runner's thread: across threads the connection is queued, and a
        // lone port's worker already lives there.
        connect(portRun.worker, &PortWorker::finished, this,
                [this, index](const PortReport& report) { takeReport(index, report); });
        connect(portRun.worker, &PortWorker::progressed, this,
                [this, index](const JobProgress& progress) { emit progressed(index, progress); });
        connect(portRun.worker, &PortWorker::moduleIn, this,
                [this, index](const QString& unitId) { emit moduleIn(index, unitId); });
        connect(portRun.worker, &PortWorker::moduleFinished, this,
                [this, index](const PortReport& report) { emit moduleFinished(index, report); });
        connect(portRun.worker, &PortWorker::moduleOut, this, [this, index] { emit moduleOut(index); });
        connect(portRun.worker, &PortWorker::waiting, this,
                [this, index](const SlotWait& what) { emit waiting(index, what); });
    }
    // Threads start only after every connection is made, so no early signal goes unheard.
    for (PortRun& portRun : runs_)
        if (portRun.thread)
            portRun.thread->start();
    // Ports that were never run may already be due.
    QMetaObject::invokeMethod(
        this, [this] { takeReport(-1, {}); }, Qt::QueuedConnection);
    allFinished.exec();

    QList<PortReport> reports;
    for (const PortRun& portRun : runs_)
        reports.append(portRun.report);
    return reports;
}

void JobRunner::interrupt()
{
    // Workers already finished, and ports never run, which have no worker, are left alone.
    ++interrupts_;
    for (const PortRun& portRun : runs_)
        if (portRun.worker && !portRun.finished) {
            if (interrupts_ == 1)
                portRun.worker->requestStop();
            else
                portRun.worker->abandon();
        }
}

void JobRunner::takeReport(int index, const PortReport& report)
{
    // Index -1 stores nothing and only hands on what is due. For ports 0, 1 and 2 with 2 finishing
    // first, its report is stored and nothing is emitted. When 0 finishes, 0 goes out; when 1
    // does, 1 and 2 go out together.
    if (index >= 0) {
        runs_[index].report = report;
        runs_[index].finished = true;
    }
    while (handedOn_ < runs_.size() && runs_[handedOn_].finished)
        emit portFinished(runs_[handedOn_++].report);
}

} // namespace ardenza::station
