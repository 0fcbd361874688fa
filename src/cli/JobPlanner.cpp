/*
 * Turns a parsed request into a plan: which registers, by index, are worked on, in what order, and
 * what value each is expected to hold. get takes named registers, set takes REG=VALUE assignments,
 * apply and diff take a profile's values overridden by any assignments, and the other commands
 * read every register. Each helper prints a problem when it finds it and returns its code, which
 * the Outcome carries back, so callers only pass it on.
 */
#include "cli/JobPlanner.h"

#include "cli/Output.h"
#include "cli/ReportFormatter.h"
#include "link/RegisterFrames.h"
#include "registers/RegisterNames.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <numeric>

namespace ardenza::cli {
namespace {

JobKind jobKind(Command command)
{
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
    // Commands that neither write nor compare fall through to Read.
    return JobKind::Read;
}

QList<int> everyRegister()
{
    QList<int> registers(RegisterCount);
    // Fills 0, 1, ..., RegisterCount - 1: every register in catalogue order.
    std::iota(registers.begin(), registers.end(), 0);
    return registers;
}

// Prints the message and hands back its code, which converts into a failed Outcome of any value
// type.
ExitCode failed(ExitCode code, const QString& message)
{
    printError(message);
    return code;
}

Outcome<QList<int>> namedRegisters(const QStringList& names)
{
    QList<int> registers;
    for (const QString& name : names) {
        const std::optional<int> index = registerIndex(name);
        if (!index)
            return failed(ExitCode::Usage,
                          QStringLiteral("no register is named %1 (try %2)").arg(name, registerNameList()));
        // A repeated name is refused, so the register list has no duplicates.
        if (registers.contains(*index))
            return failed(ExitCode::Usage, QStringLiteral("%1 is asked for twice").arg(name));
        registers.append(*index);
    }
    return registers;
}

// The registers that REG=VALUE assignments name, their values put into the plan.
Outcome<QList<int>> takeAssignments(const QStringList& assignments, JobPlan& plan)
{
    QList<int> assigned;
    for (const QString& assignment : assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        // Catches both a missing '=' (-1) and an empty name (0), as in "=5".
        if (equals <= 0)
            return failed(ExitCode::Usage, QStringLiteral("%1: write REG=VALUE").arg(assignment));
        const std::optional<int> index = registerIndex(QStringView(assignment).first(equals));
        if (!index)
            return failed(ExitCode::Usage, QStringLiteral("no register is named %1 (try %2)")
                                               .arg(assignment.first(equals), registerNameList()));
        if (assigned.contains(*index))
            return failed(ExitCode::Usage, QStringLiteral("%1 is given twice").arg(registerName(*index)));
        QString error;
        // The value is all the text after the first '=', so "NAME=1=2" hands "1=2" to
        // registerValue.
        const std::optional<quint8> value =
            registerValue(*index, QStringView(assignment).sliced(equals + 1), &error);
        if (!value)
            return failed(ExitCode::BadData, error);
        assigned.append(*index);
        // Values go into the plan as they are read; if a later assignment fails, the caller drops
        // the whole plan.
        plan.expected.at(std::size_t(*index)) = value;
    }
    return assigned;
}

Outcome<Profile> readProfile(const QString& path)
{
    const ProfileReading reading = ProfileReader::read(path);
    if (reading.profile)
        return *reading.profile;
    // Only bad values in a profile that was read give BadData; any other reading failure gives
    // NoInput.
    const ExitCode code =
        reading.failure == ProfileFailure::BadValues ? ExitCode::BadData : ExitCode::NoInput;
    for (const QString& problem : reading.problems)
        printError(problem);
    return code;
}

} // namespace

Outcome<PlannedJob> planJob(const Request& request)
{
    // The designated initializers set the flags from the command line; registers and expected
    // values are filled in below.
    PlannedJob job{.plan = {.kind = jobKind(request.command),
                            .writeAll = request.all,
                            .verify = !request.noVerify,
                            .retries = request.retries}};
    JobPlan& plan = job.plan;
    switch (request.command) {
    case Command::Get: {
        const Outcome<QList<int>> named = namedRegisters(request.registers);
        if (!named)
            return named.failure();
        // get keeps the order in which the names were given and sets no expected values.
        plan.registers = *named;
        return job;
    }
    case Command::Set: {
        const Outcome<QList<int>> assigned = takeAssignments(request.assignments, plan);
        if (!assigned)
            return assigned.failure();
        plan.registers = *assigned;
        return job;
    }
    case Command::Apply:
    case Command::Diff: {
        const Outcome<Profile> profile = readProfile(request.profilePath);
        if (!profile)
            return profile.failure();
        job.profile = *profile;
        // Profile values are copied first so that the assignments below override them: REG=VALUE
        // replaces the profile's value for that same register.
        for (int index = 0; index < RegisterCount; ++index)
            plan.expected.at(std::size_t(index)) = profile->values.at(std::size_t(index));
        // The list of assigned registers is not kept, because apply and diff always work on every
        // register.
        if (const Outcome<QList<int>> assigned = takeAssignments(request.assignments, plan); !assigned)
            return assigned.failure();
        plan.registers = everyRegister();
        return job;
    }
    case Command::Ports:
    case Command::Read:
    case Command::Doctor:
    case Command::Records:
    case Command::Board:
        break;
    }
    plan.registers = everyRegister();
    return job;
}

ExitCode printDryRun(const Request& request, const PlannedJob& job)
{
    QList<QStringList> rows{{QStringLiteral("register"), QStringLiteral("address"), QStringLiteral("value"),
                             QStringLiteral("frame")}};
    QJsonArray frames;
    for (int index : job.plan.registers) {
        // Relies on every planned register having an expected value; apply takes them from the
        // profile and its assignments.
        const quint8 value = *job.plan.expected.at(std::size_t(index));
        // The frame bytes print as uppercase hex pairs split by spaces, e.g. 0x0a 0xff as "0A FF".
        const QString frame =
            QString::fromLatin1(encodeWriteFrame(registerEntry(index).address, value).toHex(' ').toUpper());
        rows.append({registerName(index), registerAddress(index), QString::number(value), frame});
        frames.append(QJsonObject{{QStringLiteral("name"), registerName(index)},
                                  {QStringLiteral("address"), registerAddress(index)},
                                  {QStringLiteral("value"), int(value)},
                                  {QStringLiteral("frame"), frame}});
    }
    if (request.json) {
        // A document with no ports and a Success code, marked as a dry run and carrying the
        // frames.
        QJsonObject document = ReportFormatter(commandName(request.command), job.plan.kind, job.profile)
                                   .document({}, ExitCode::Success, false);
        document.insert(QStringLiteral("dry_run"), true);
        document.insert(QStringLiteral("frames"), frames);
        printOut(QJsonDocument(document).toJson());
    } else if (request.verbosity != Verbosity::Quiet) {
        // A quiet dry run without --json prints nothing but still succeeds.
        printOut(QStringLiteral("The write frames of every register of %1; nothing was opened.\n")
                     .arg(request.profilePath)
                     .toUtf8() +
                 alignedTable(rows).toUtf8());
    }
    return ExitCode::Success;
}

} // namespace ardenza::cli
