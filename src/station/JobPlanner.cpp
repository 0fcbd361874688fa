/*
 * Turns a job order of register names, assignment texts and a profile path into a checked plan, or
 * into the first problem found. Read takes the named registers in their given order, or every
 * register. Set takes the assigned registers with their expected values. Apply and Diff start the
 * expected values from the profile, let assignments override them, and work on every register.
 * Problems come back as a PlanProblem inside the Planned variant, so callers test with get_if
 * before taking the value.
 */
#include "station/JobPlanner.h"

#include "registers/RegisterNames.h"

#include <numeric>

namespace ardenza::station {
namespace {

QList<int> everyRegister()
{
    // Indices 0 to RegisterCount-1, in ascending order.
    QList<int> registers(registers::RegisterCount);
    std::iota(registers.begin(), registers.end(), 0);
    return registers;
}

PlanProblem failed(PlanFailure failure, const QString& message)
{
    return {failure, {message}};
}

Planned<QList<int>> namedRegisters(const QStringList& names)
{
    QList<int> registers;
    for (const QString& name : names) {
        const std::optional<int> index = registers::registerIndex(name);
        if (!index)
            return failed(
                PlanFailure::BadRequest,
                QStringLiteral("no register is named %1 (try %2)").arg(name, registers::registerNameList()));
        // A repeated name is refused, so the list never holds more than RegisterCount entries.
        if (registers.contains(*index))
            return failed(PlanFailure::BadRequest, QStringLiteral("%1 is asked for twice").arg(name));
        registers.append(*index);
    }
    return registers;
}

// The registers that REG=VALUE assignments name, their values put into the plan.
Planned<QList<int>> takeAssignments(const QStringList& assignments, JobPlan& plan)
{
    QList<int> assigned;
    for (const QString& assignment : assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        // equals is 0 for an empty name ("=5") and -1 when there is no '='; both are refused. Only
        // the first '=' splits, so "tx-channel=a=b" passes "a=b" to registerValue.
        if (equals <= 0)
            return failed(PlanFailure::BadRequest, QStringLiteral("%1: write REG=VALUE").arg(assignment));
        const std::optional<int> index = registers::registerIndex(QStringView(assignment).first(equals));
        if (!index)
            return failed(PlanFailure::BadRequest,
                          QStringLiteral("no register is named %1 (try %2)")
                              .arg(assignment.first(equals), registers::registerNameList()));
        if (assigned.contains(*index))
            return failed(PlanFailure::BadRequest,
                          QStringLiteral("%1 is given twice").arg(registers::registerName(*index)));
        QString error;
        const std::optional<quint8> value =
            registers::registerValue(*index, QStringView(assignment).sliced(equals + 1), &error);
        if (!value)
            return failed(PlanFailure::BadValue, error);
        assigned.append(*index);
        // at() checks the index against the array. The value overwrites anything the profile put
        // there, which is how assignments take precedence in Apply and Diff.
        plan.expected.at(std::size_t(*index)) = value;
    }
    return assigned;
}

Planned<profile::Profile> readProfile(const QString& path)
{
    const profile::ProfileReading reading = profile::ProfileReader::read(path);
    if (reading.profile)
        return *reading.profile;
    // A BadValues reading is reported as BadValue, like a bad assignment; every other reader
    // failure is ProfileUnreadable. The reader's problem lines are kept as the messages.
    return PlanProblem{reading.failure == profile::ProfileFailure::BadValues ? PlanFailure::BadValue
                                                                             : PlanFailure::ProfileUnreadable,
                       reading.problems};
}

} // namespace

Planned<PlannedJob> planJob(const JobOrder& order)
{
    PlannedJob job{.plan = {.kind = order.kind,
                            .writeAll = order.writeAll,
                            .verify = order.verify,
                            .retries = order.retries}};
    JobPlan& plan = job.plan;
    switch (order.kind) {
    case JobKind::Read: {
        // An empty list means every register, not none.
        if (order.registers.isEmpty()) {
            plan.registers = everyRegister();
            return job;
        }
        Planned<QList<int>> named = namedRegisters(order.registers);
        if (const PlanProblem* problem = std::get_if<PlanProblem>(&named))
            return *problem;
        plan.registers = std::get<QList<int>>(std::move(named));
        return job;
    }
    case JobKind::Set: {
        Planned<QList<int>> assigned = takeAssignments(order.assignments, plan);
        if (const PlanProblem* problem = std::get_if<PlanProblem>(&assigned))
            return *problem;
        plan.registers = std::get<QList<int>>(std::move(assigned));
        return job;
    }
    case JobKind::Apply:
    case JobKind::Diff: {
        Planned<profile::Profile> profile = readProfile(order.profilePath);
        if (const PlanProblem* problem = std::get_if<PlanProblem>(&profile))
            return *problem;
        job.profile = std::get<profile::Profile>(std::move(profile));
        for (int index = 0; index < registers::RegisterCount; ++index)
            plan.expected.at(std::size_t(index)) = job.profile->values.at(std::size_t(index));
        // Assignments are taken after the profile so they override its values. Their register list
        // is only checked for problems and then dropped, since Apply and Diff work on every
        // register.
        const Planned<QList<int>> assigned = takeAssignments(order.assignments, plan);
        if (const PlanProblem* problem = std::get_if<PlanProblem>(&assigned))
            return *problem;
        plan.registers = everyRegister();
        return job;
    }
    }
    // Reached only for a kind outside the enumerators, and returns a plan with no registers.
    return job;
}

} // namespace ardenza::station
