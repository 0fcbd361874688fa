#pragma once

#include "cli/PortReport.h"
#include "cli/PortWorker.h"

#include <QList>
#include <QObject>

#include <memory>

class QThread;

// Runs the work of every port at once, each in its own thread with its own
// session (a port alone in the caller's thread), and hands the reports on in
// the order of the ports, whatever order they finish in.
namespace ardenza::cli {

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

signals:
    void portFinished(const ardenza::cli::PortReport& report);   // in port order
    void moduleFinished(const ardenza::cli::PortReport& report); // production mode, as they come
    void waiting(const QString& port, const QString& what);      // production mode
    void progressed(int port, int done, int total);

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

} // namespace ardenza::cli
