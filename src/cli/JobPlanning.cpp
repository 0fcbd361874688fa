/*
 * Hands a request to the station planner, prints any problem it returns and maps that problem to
 * an exit code, then shows a plan's write frames for a dry run. The planner gives back either a
 * plan or a problem with messages. Only a plan goes on; for a problem, the caller receives a
 * failure code after every message has been printed.
 */
#include "cli/JobPlanning.h"

#include "cli/Output.h"
#include "cli/ReportFormatter.h"
#include "link/RegisterFrames.h"
#include "registers/RegisterNames.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ardenza::cli {
namespace {

station::JobKind jobKind(Command command)
{
    using station::JobKind;
    switch (command) {
    case Command::Set:
        return JobKind::Set;
    case Command::Apply:
        return JobKind::Apply;
    case Command::Diff:
        return JobKind::Diff;
    case Command::Ports:
    case Command::Read:
    case Command::Get:
    case Command::Doctor:
    case Command::Records:
    case Command::Board:
        break;
    }
    // Every command that neither writes nor compares is planned as a read.
    return JobKind::Read;
}

ExitCode exitCodeOf(station::PlanFailure failure)
{
    using station::PlanFailure;
    switch (failure) {
    case PlanFailure::BadRequest:
        return ExitCode::Usage;
    case PlanFailure::BadValue:
        return ExitCode::BadData;
    case PlanFailure::ProfileUnreadable:
        return ExitCode::NoInput;
    }
    // Reached only for a value outside the listed failures, which counts as bad usage.
    return ExitCode::Usage;
}

} // namespace

Outcome<station::PlannedJob> planJob(const Request& request)
{
    // Named registers are passed on only for get; every other command sends an empty list.
    station::Planned<station::PlannedJob> planned =
        station::planJob({.kind = jobKind(request.command),
                          .registers = request.command == Command::Get ? request.registers : QStringList(),
                          .assignments = request.assignments,
                          .profilePath = request.profilePath,
                          .writeAll = request.all,
                          .verify = !request.noVerify,
                          .retries = request.retries});
    if (const auto* problem = std::get_if<station::PlanProblem>(&planned)) {
        for (const QString& message : problem->messages)
            printError(message);
        // Every message is printed before the code is returned, keeping the rule that an Outcome's
        // failure has been reported already.
        return exitCodeOf(problem->failure);
    }
    // The plan is moved out of the variant rather than copied.
    return std::get<station::PlannedJob>(std::move(planned));
}

ExitCode printDryRun(const Request& request, const station::PlannedJob& job)
{
    QList<QStringList> rows{{QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("value"),
                             QStringLiteral("frame")}};
    QJsonArray frames;
    for (int index : job.plan.registers) {
        // The dereference assumes that each listed register has an expected value.
        const quint8 value = *job.plan.expected.at(std::size_t(index));
        // E.g. frame bytes 0x0a 0xff print as "0A FF".
        const QString frame = QString::fromLatin1(
            link::encodeWriteFrame(registers::registerEntry(index).address, value).toHex(' ').toUpper());
        rows.append({registers::registerName(index), registers::registerAddress(index),
                     QString::number(value), frame});
        frames.append(QJsonObject{{QStringLiteral("name"), registers::registerName(index)},
                                  {QStringLiteral("address"), registers::registerAddress(index)},
                                  {QStringLiteral("value"), int(value)},
                                  {QStringLiteral("frame"), frame}});
    }
    if (request.json) {
        // With no port reports and a Success code, the dry run's document has the usual shape,
        // plus dry_run and frames.
        QJsonObject document = ReportFormatter(commandName(request.command), job.plan.kind, job.profile)
                                   .document({}, ExitCode::Success, false);
        document.insert(QStringLiteral("dry_run"), true);
        document.insert(QStringLiteral("frames"), frames);
        printOut(QJsonDocument(document).toJson());
    } else if (request.verbosity != Verbosity::Quiet) {
        printOut(QStringLiteral("The write frames of every register of %1; nothing was opened.\n")
                     .arg(request.profilePath)
                     .toUtf8() +
                 alignedTable(rows).toUtf8());
    }
    return ExitCode::Success;
}

} // namespace ardenza::cli
