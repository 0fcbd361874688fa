/*
 * Receives a station run's events and turns them into terminal output and a single exit code.
 * Progress updates redraw the progress line. A finished port clears that line and prints its
 * trace, and a kept record prints the port's error line and its table. When the run ends, the
 * codes of all ports are combined, and written() then emits the profile, JSON or file the options
 * ask for; if that output fails, it replaces the code.
 */
#include "cli/JobPrinter.h"

#include "cli/JobSetup.h"
#include "cli/Output.h"
#include "cli/PortExitCodes.h"
#include "profile/ProfileWriter.h"
#include "station/JobRecorder.h"
#include "station/SpeedSearch.h"

#include <QJsonDocument>

namespace ardenza::cli {
namespace {

// read --format qcf: the module's registers as a profile the window loads.
ExitCode writeProfile(const QString& outputFile, const station::PortReport& report)
{
    // Registers missing from the report stay 0, and each record's before value must be present.
    std::array<quint8, registers::RegisterCount> values{};
    for (const station::RegisterRecord& record : report.registers)
        values.at(std::size_t(record.index)) = *record.before;
    QStringList problems;
    const std::optional<QByteArray> bytes = profile::ProfileWriter::bytesFor(values, &problems);
    if (!bytes) {
        // Each problem is prefixed with the port whose values it came from.
        for (const QString& problem : problems)
            printError(QStringLiteral("%1: %2").arg(report.port, problem));
        return ExitCode::BadData;
    }
    // A failed write of the output file comes back as DeviceFailed.
    return writeOutput(outputFile, *bytes) ? ExitCode::Success : ExitCode::DeviceFailed;
}

// What doctor would find, after a module gave no reply at the speed given.
QString noReplyHint(const JobOutput& output, const station::PortReport& report)
{
    // No hint is given when -b auto has already tried every speed, or when the port ended in some
    // way other than no reply.
    if (report.status != station::PortStatus::NoReply || output.autoSpeed)
        return {};
    return QStringLiteral("; ") + (report.answersAt
                                       ? station::otherSpeedHint(*report.answersAt)
                                       : QStringLiteral("doctor -p %1 looks for it").arg(report.port));
}

} // namespace

JobPrinter::JobPrinter(const JobOutput& output, const station::PlannedJob& job, int portCount,
                       TraceOutput& trace, const station::JobRecorder& recorder)
    : output_(output), job_(job), trace_(trace), recorder_(recorder),
      formatter_(output.command, job.plan.kind, job.profile),
      progress_(portCount, output.verbosity != Verbosity::Quiet)
{
}

void JobPrinter::progressed(int port, const station::JobProgress& progress)
{
    progress_.update(port, progress.done, progress.total);
}

void JobPrinter::portFinished(int, const station::PortReport& report)
{
    // The progress line is cleared before the trace, so their lines do not mix.
    progress_.clear();
    trace_.write(report.trace);
}

void JobPrinter::recordKept(int, const station::PortReport& report)
{
    // The error line reads: port, status name, then ": message" and the hint where they are
    // present.
    if (report.status != station::PortStatus::Ok)
        printError(QStringLiteral("%1: %2%3%4")
                       .arg(report.port, statusName(report.status),
                            report.message.isEmpty() ? QString() : QStringLiteral(": ") + report.message,
                            noReplyHint(output_, report)));
    if (tables() && output_.verbosity != Verbosity::Quiet)
        printOut(formatter_.portText(report).toUtf8());
}

void JobPrinter::runFinished(const station::RunOutcome& outcome)
{
    progress_.clear();
    // The total is printed only for apply on more than one port.
    if (tables() && output_.verbosity != Verbosity::Quiet && job_.plan.kind == station::JobKind::Apply &&
        outcome.ports.size() > 1)
        printOut(ReportFormatter::totalText(outcome.ports).toUtf8());
    // An interrupt overrides every port's code; a refused store can only raise the code.
    ExitCode code = outcome.interrupted ? ExitCode::Interrupted : mostSevereOf(outcome.ports);
    if (outcome.storeRefused)
        code = mostSevere(code, ExitCode::StoreRefused);
    code_ = written(outcome, code);
}

bool JobPrinter::tables() const
{
    // Tables go to the terminal only when no JSON, no other format and no output file were asked
    // for.
    return !output_.json && output_.format == ReadFormat::Table && output_.outputFile.isEmpty();
}

// The profile, the JSON document or the tables asked for instead of those shown.
ExitCode JobPrinter::written(const station::RunOutcome& outcome, ExitCode code) const
{
    // Only a fully successful run writes a profile, taken from the first port's report.
    if (output_.format == ReadFormat::Qcf)
        return code == ExitCode::Success ? writeProfile(output_.outputFile, outcome.ports.first()) : code;
    if (output_.json) {
        QJsonObject object = formatter_.document(outcome.ports, code, outcome.interrupted);
        object.insert(QStringLiteral("records"), storeJson(recorder_));
        // A failed write replaces the run's code with DeviceFailed, whatever that code was.
        if (!writeOutput(output_.outputFile, QJsonDocument(object).toJson()))
            return ExitCode::DeviceFailed;
    } else if (!output_.outputFile.isEmpty()) {
        QString text;
        for (const station::PortReport& report : outcome.ports)
            text += formatter_.portText(report);
        if (!writeOutput(output_.outputFile, text.toUtf8()))
            return ExitCode::DeviceFailed;
    }
    return code;
}

} // namespace ardenza::cli
