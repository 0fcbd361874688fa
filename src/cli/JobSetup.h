#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "station/JobPlanner.h"
#include "station/JobRecorder.h"
#include "station/PortWorker.h"
#include "station/StationRun.h"

#include <QFile>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>

// What the module jobs and production mode share: where --trace lines go,
// the workers' settings, and what an interrupt says.
namespace ardenza::cli {

// A file or standard error, written whole lines at a time from whichever
// thread has them.
class TraceOutput {
public:
    // "-" is standard error. False with the reason when the file cannot be written.
    bool open(const QString& target, QString* error);
    void write(const QStringList& lines);
    bool toStandardError() const { return toError_; }

private:
    QMutex mutex_;
    bool toError_ = false;
    QFile file_;
};

// Opens the trace --trace names; fails with Usage when it cannot be written.
Outcome<station::WorkerSettings> workerSettings(const CommonOptions& common, bool loop,
                                                const station::JobPlan& plan, qsizetype portCount,
                                                TraceOutput& trace);

// The first interrupt lets what is in progress finish, the next abandons it.
void interrupt(Verbosity verbosity, station::StationRun& run, const QString& inProgress);

// To stderr unless quiet.
void say(Verbosity verbosity, const QString& message);

// The store for JSON documents, password masked; null when nothing is recorded.
QJsonValue storeJson(const station::JobRecorder& recorder);

} // namespace ardenza::cli
