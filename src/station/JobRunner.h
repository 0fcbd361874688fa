#pragma once

#include "station/PortReport.h"
#include "station/PortWorker.h"

#include <QList>
#include <QObject>

#include <memory>

class QThread;

// Runs the work of every port at once, each in its own thread with its own
// session (a port alone in the caller's thread), and hands the reports on in
// the order of the ports, whatever order they finish in.
namespace ardenza::station {

class JobRunner : public QObject {
    Q_OBJECT
public:
    // A port whose report already has a status other than ok (it named no
    // device) is not run; its report is passed on as it is.
    JobRunner(QList<PortReport> ports, WorkerSettings settings);
    ~JobRunner() override;

    // Returns when every port has finished, with the reports in port order.
    QList<PortReport> run();

    // The first call stops every port after its transaction in progress
    // (in production mode, after its module in progress); any later call
    // abandons the waits at once.
    void interrupt();
    bool wasInterrupted() const { return interrupts_ > 0; }
    int portCount() const { return int(runs_.size()); }

signals:
    // port: the index among the ports given, from 0.
    void portFinished(const ardenza::station::PortReport& report); // in port order
    void progressed(int port, const ardenza::station::JobProgress& progress);
    // Production mode, as they come.
    void moduleIn(int port, const QString& unitId);
    void moduleFinished(int port, const ardenza::station::PortReport& report);
    void moduleOut(int port);
    void waiting(int port, const ardenza::station::SlotWait& what); // each change once

private:
    void takeReport(int index, const PortReport& report);

    struct PortRun {
        PortReport report;
        bool finished = false;
        PortWorker* worker = nullptr;
        QThread* thread = nullptr;
    };
    QList<PortRun> runs_;
    WorkerSettings settings_;
    int handedOn_ = 0;
    int interrupts_ = 0;
};

} // namespace ardenza::station
