/*
 * Turns the station run's callbacks into output and folds every status it sees into one exit code
 * with mostSevere. A module is printed once its record is kept. Waits and removals go to the slot
 * state lines. At the end the live slot lines are destroyed before the tally is printed, and the
 * tally goes out as text or as one JSON object with the records store.
 */
#include "cli/LoopPrinter.h"

#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/PortExitCodes.h"
#include "station/JobRecorder.h"

namespace ardenza::cli {

LoopPrinter::LoopPrinter(const JobOutput& output, const station::PlannedJob& job,
                         const QList<station::PortReport>& ports, station::FixtureState& fixture,
                         const station::JobRecorder& recorder)
    : output_(output), ports_(ports), recorder_(recorder),
      formatter_(output.command, job.plan.kind, job.profile),
      liveSlots_(std::in_place, fixture, output.verbosity != Verbosity::Quiet),
      stateLines_(output.verbosity, ports)
{
}

void LoopPrinter::slotWaiting(int port, const station::SlotWait& wait)
{
    stateLines_.waiting(port, wait);
}

void LoopPrinter::moduleOut(int port)
{
    stateLines_.moduleOut(port);
}

void LoopPrinter::portFinished(int, const station::PortReport& report)
{
    // An ok port prints nothing here; any other status goes to stderr with the port and its
    // message.
    if (report.status != station::PortStatus::Ok)
        printError(QStringLiteral("%1: %2").arg(report.port, report.message));
}

void LoopPrinter::recordKept(int, const station::PortReport& report)
{
    // The code is raised before anything is printed, so a failure counts even when quiet mode
    // prints nothing.
    code_ = mostSevere(code_, exitCodeOf(report.status));
    // JSON prints every module. Text prints every module unless quiet, and in quiet mode only the
    // modules that did not pass.
    if (output_.json)
        printOut(jsonLine(formatter_.moduleJson(report)));
    else if (output_.verbosity != Verbosity::Quiet || report.status != station::PortStatus::Ok)
        printOut(formatter_.moduleLine(report).toUtf8());
}

void LoopPrinter::runFinished(const station::RunOutcome& outcome)
{
    liveSlots_.reset(); // the closing table takes its place
    // A port that never ran (it names nothing) counts like a failed module.
    code_ = mostSevere(code_, mostSevereOf(outcome.ports));
    // A refused store raises the code even when every module passed.
    if (outcome.storeRefused)
        code_ = mostSevere(code_, ExitCode::StoreRefused);
    QList<LoopTally> tallies;
    // outcome.tallies is read by the same position as ports_, so it must hold an entry for every
    // port.
    for (qsizetype i = 0; i < ports_.size(); ++i)
        tallies.append(
            {ports_[i].port, ports_[i].device, outcome.tallies[i].modules, outcome.tallies[i].passed});
    if (output_.json) {
        QJsonObject summary = formatter_.tallyJson(tallies, code_);
        // The records store is added to the tally object, or null when nothing was recorded.
        summary.insert(QStringLiteral("records"), storeJson(recorder_));
        printOut(jsonLine(summary));
    } else if (output_.verbosity != Verbosity::Quiet)
        printOut(formatter_.tallyText(tallies).toUtf8());
}

} // namespace ardenza::cli
