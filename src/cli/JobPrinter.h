#pragma once

#include "cli/ExitCode.h"
#include "cli/JobOutput.h"
#include "cli/ProgressLine.h"
#include "cli/ReportFormatter.h"
#include "station/JobPlanner.h"
#include "station/RunSink.h"

namespace ardenza::station {
class JobRecorder;
}

// What a one-shot run shows: the progress line, each port's trace, its
// table once its record is kept, and at the end the total, the JSON
// document or the file; and the exit code all of it comes to.
namespace ardenza::cli {

class TraceOutput;

class JobPrinter : public station::RunSink {
public:
    JobPrinter(const JobOutput& output, const station::PlannedJob& job, int portCount, TraceOutput& trace,
               const station::JobRecorder& recorder);

    // Takes the progress line away before a notice goes to the terminal.
    void clearProgress() { progress_.clear(); }
    // Once the run finished.
    ExitCode exitCode() const { return code_; }

    void progressed(int port, const station::JobProgress& progress) override;
    void portFinished(int port, const station::PortReport& report) override;
    void recordKept(int port, const station::PortReport& report) override;
    void runFinished(const station::RunOutcome& outcome) override;

private:
    bool tables() const;
    ExitCode written(const station::RunOutcome& outcome, ExitCode code) const;

    const JobOutput output_;
    const station::PlannedJob& job_;
    TraceOutput& trace_;
    const station::JobRecorder& recorder_;
    const ReportFormatter formatter_;
    ProgressLine progress_;
    ExitCode code_ = ExitCode::Success;
};

} // namespace ardenza::cli
