/*
 * Runs one worker per usable port, each on its own thread, and hands the finished reports on in
 * port order. run() wires every worker's signals to the runner, starts the threads and spins a
 * local event loop until the last report has been handed on. interrupt() asks the running workers
 * to stop, and on any later call abandons them.
 */
#include "cli/JobRunner.h"

#include <QEventLoop>
#include <QThread>

namespace ardenza::cli {

JobRunner::JobRunner(QList<PortReport> ports, WorkerSettings settings) : settings_(std::move(settings))
{
    // PortReport crosses threads through queued signals, so its type must be registered.
    qRegisterMetaType<PortReport>();
    for (PortReport& report : ports)
        slots_.append({std::move(report)});
}

JobRunner::~JobRunner()
{
    for (Slot& slot : slots_) {
        if (slot.thread) {
            // Each thread is stopped and waited for before its worker and the thread itself are
            // deleted.
            slot.thread->quit();
            slot.thread->wait();
        }
        delete slot.worker;
        delete slot.thread;
    }
}

QList<PortReport> JobRunner::run()
{
    QEventLoop allFinished;
    connect(this, &JobRunner::portFinished, &allFinished, [this, &allFinished] {
        if (handedOn_ == slots_.size())
            allFinished.quit();
    });
    for (int index = 0; index < slots_.size(); ++index) {
        Slot& slot = slots_[index];
        // Ports that have already failed get no worker and count as finished at once.
        if (slot.report.status != PortStatus::Ok) {
            slot.finished = true;
            continue;
        }
        slot.worker = new PortWorker(slot.report, settings_);
        slot.thread = new QThread;
        slot.worker->moveToThread(slot.thread);
        connect(slot.thread, &QThread::started, slot.worker, &PortWorker::run);
        connect(slot.worker, &PortWorker::finished, this,
                [this, index](const PortReport& report) { takeReport(index, report); });
        connect(slot.worker, &PortWorker::moduleFinished, this, &JobRunner::moduleFinished);
        connect(slot.worker, &PortWorker::waiting, this,
                [this, index](const QString& what) { emit waiting(slots_[index].report.port, what); });
        connect(slot.worker, &PortWorker::progressed, this,
                [this, index](int done, int total) { emit progressed(index, done, total); });
    }
    for (Slot& slot : slots_)
        if (slot.thread)
            slot.thread->start();
    // Ports that were never run may already be due.
    QMetaObject::invokeMethod(
        this, [this] { takeReport(-1, {}); }, Qt::QueuedConnection);
    // The queued call runs once this loop starts; if no port got a worker, it hands on every
    // report and quits the loop, which no worker signal would otherwise do.
    allFinished.exec();

    QList<PortReport> reports;
    for (const Slot& slot : slots_)
        reports.append(slot.report);
    return reports;
}

void JobRunner::interrupt()
{
    ++interrupts_;
    for (const Slot& slot : slots_)
        if (slot.worker && !slot.finished) {
            if (interrupts_ == 1)
                slot.worker->requestStop();
            else
                slot.worker->abandon();
        }
}

void JobRunner::takeReport(int index, const PortReport& report)
{
    if (index >= 0) {
        slots_[index].report = report;
        slots_[index].finished = true;
    }
    // Hands on only the leading run of finished slots: if port 1 finishes before port 0, nothing
    // is emitted until port 0 finishes, and then both go. handedOn_ is incremented before each
    // emit, so the quit check in run() already counts that report.
    while (handedOn_ < slots_.size() && slots_[handedOn_].finished)
        emit portFinished(slots_[handedOn_++].report);
}

} // namespace ardenza::cli
