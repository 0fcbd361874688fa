#pragma once

#include "cli/ExitCode.h"
#include "cli/JobOutput.h"
#include "cli/LiveSlots.h"
#include "cli/ReportFormatter.h"
#include "cli/SlotStateLines.h"
#include "station/JobPlanner.h"
#include "station/RunSink.h"

#include <QList>

#include <optional>

namespace ardenza::station {
class FixtureState;
class JobRecorder;
} // namespace ardenza::station

// What a production loop shows: a line (or JSON line) per module once its
// record is kept, what the slots wait for, the live lines on a terminal, and
// the tally at the end; and the exit code all of it comes to.
namespace ardenza::cli {

class LoopPrinter : public station::RunSink {
public:
    LoopPrinter(const JobOutput& output, const station::PlannedJob& job,
                const QList<station::PortReport>& ports, station::FixtureState& fixture,
                const station::JobRecorder& recorder);

    // Once the run finished.
    ExitCode exitCode() const { return code_; }
    // Until the run finished.
    LiveSlots* liveSlots() { return liveSlots_ ? &*liveSlots_ : nullptr; }

    void slotWaiting(int port, const station::SlotWait& wait) override;
    void moduleOut(int port) override;
    void portFinished(int port, const station::PortReport& report) override;
    void recordKept(int port, const station::PortReport& report) override;
    void runFinished(const station::RunOutcome& outcome) override;

private:
    const JobOutput output_;
    const QList<station::PortReport> ports_;
    const station::JobRecorder& recorder_;
    const ReportFormatter formatter_;
    std::optional<LiveSlots> liveSlots_;
    SlotStateLines stateLines_;
    ExitCode code_ = ExitCode::Success;
};

} // namespace ardenza::cli
