/*
 * Carries one module's job through up to three stages on one session: reads of the planned
 * registers, writes of those that need one, and read-backs of what was written, in that order,
 * stopping at the first stage that fails. Every transaction goes through transact, which repeats
 * it through attempt, records the value or the written flag, counts progress and, on failure, has
 * fail set the report's status and message. newSpeed_ links the stages: once a Data Rate write
 * asks for another speed, the next transaction tries once at the old speed and, on silence, moves
 * the line and tries again there.
 */
#include "station/ModuleJob.h"

#include "registers/LineDefaults.h"
#include "registers/RegisterNames.h"

#include <QStringList>

#include <algorithm>

namespace ardenza::station {

ModuleJob::ModuleJob(const JobPlan& plan, link::LinkSession& session, const std::atomic<bool>& stopRequested,
                     Progress progress)
    : plan_(plan), session_(session), stopRequested_(stopRequested), onProgress_(std::move(progress))
{
}

void ModuleJob::run(PortReport& report)
{
    // Each register of the plan gets a record whose expected value is taken by its catalogue
    // index, so the report lists them in plan order.
    report.registers.clear();
    for (int index : plan_.registers)
        report.registers.append({.index = index, .expected = plan_.expected.at(std::size_t(index))});
    const bool readsFirst = plan_.kind != JobKind::Set;
    const bool writes = plan_.kind == JobKind::Set || plan_.kind == JobKind::Apply;
    // Per register this counts 1 for the read (every kind but set), 1 for the write, and 1 more
    // for its read-back when verified. Apply with verify over 4 registers starts at 12; writeAll
    // later takes out the registers that are not written.
    progress_.total =
        int(report.registers.size()) * ((readsFirst ? 1 : 0) + (writes ? (plan_.verify ? 2 : 1) : 0));
    // The && chain stops at the first stage that fails; a kind that skips a stage counts that
    // stage as passed.
    const bool done = (!readsFirst || readAll(report)) && (!writes || writeAll(report)) &&
                      (!writes || !plan_.verify || readBackAll(report));
    // Unverified, the module still said it would talk at the new speed.
    followNewSpeed(report);
    // Only a job whose every transaction succeeded is judged; a failed one keeps the status that
    // fail or attempt gave it.
    if (done)
        judge(report);
}

bool ModuleJob::readAll(PortReport& report)
{
    beginStage(JobStage::Reading, report.registers.size());
    for (RegisterRecord& record : report.registers) {
        if (!transact(record, Step::Read, report))
            return false;
        // Read gives Read. Diff, and an apply register that will not be written, are judged Same
        // or Differs here. A register that apply will write keeps NotReached until its write.
        if (plan_.kind == JobKind::Read)
            record.result = RegisterResult::Read;
        else if (plan_.kind == JobKind::Diff || !needsWrite(record))
            record.result = record.before == record.expected ? RegisterResult::Same : RegisterResult::Differs;
    }
    return true;
}

bool ModuleJob::writeAll(PortReport& report)
{
    const auto toWrite = std::count_if(report.registers.begin(), report.registers.end(),
                                       [this](const RegisterRecord& record) { return needsWrite(record); });
    // Registers that are not written leave the total with their write and read-back. With 4
    // registers, 1 to write and verify on, the total goes from 12 to 12 - 3 × 2 = 6.
    progress_.total -= int(report.registers.size() - toWrite) * (plan_.verify ? 2 : 1);
    // Checked before the first write, so an unreachable speed leaves the module untouched.
    if (!canReachNewSpeed(report))
        return false;
    beginStage(JobStage::Writing, toWrite);
    for (RegisterRecord* record : writeOrder(report)) {
        if (!transact(*record, Step::Write, report))
            return false;
        record->result = RegisterResult::WrittenUnverified;
        // Each write overwrites newSpeed_, and any other register gives nothing. After the loop
        // only Data Rate, written last, can leave a speed pending.
        newSpeed_ = speedAskedBy(*record);
    }
    return true;
}

std::optional<qint32> ModuleJob::speedAskedBy(const RegisterRecord& record) const
{
    const std::optional<qint32> speed = registers::dataRateSpeed(*record.expected);
    // A speed equal to the line's changes nothing the line must follow. A Data Rate value for
    // which dataRateSpeed knows no speed also gives nothing.
    if (registers::registerEntry(record.index).address != registers::DataRateAddress ||
        speed == session_.lineSpeed())
        return std::nullopt;
    return speed;
}

QList<RegisterRecord*> ModuleJob::writeOrder(PortReport& report) const
{
    return dataRateAt(
        report, [this](const RegisterRecord& record) { return needsWrite(record); }, true);
}

QList<RegisterRecord*>
ModuleJob::dataRateAt(PortReport& report, const std::function<bool(const RegisterRecord&)>& wanted, bool last)
{
    QList<RegisterRecord*> order;
    for (RegisterRecord& record : report.registers)
        if (wanted(record))
            order.append(&record);
    // stable_partition keeps report order within each group. With last true the other registers go
    // first and Data Rate last; with last false it is the other way round.
    std::stable_partition(order.begin(), order.end(), [last](const RegisterRecord* record) {
        return (registers::registerEntry(record->index).address == registers::DataRateAddress) != last;
    });
    return order;
}

bool ModuleJob::canReachNewSpeed(PortReport& report)
{
    const QList<RegisterRecord*> order = writeOrder(report);
    // A speed change is at stake only when Data Rate is written, and it is then last in the write
    // order.
    if (order.isEmpty() ||
        registers::registerEntry(order.last()->index).address != registers::DataRateAddress)
        return true;
    const qint32 now = session_.lineSpeed();
    const std::optional<qint32> speed = registers::dataRateSpeed(*order.last()->expected);
    // The adapter is set to the new speed and then put back to the current one; a Data Rate value
    // with no known speed passes.
    if (!speed || (session_.setLineSpeed(*speed) && session_.setLineSpeed(now)))
        return true;
    report.status = PortStatus::SpeedUnreachable;
    report.message =
        QStringLiteral(
            "data-rate %1 makes the module talk at %2 baud, which the adapter cannot reach: nothing "
            "was written")
            .arg(*order.last()->expected)
            .arg(*speed);
    return false;
}

bool ModuleJob::followNewSpeed(PortReport& report)
{
    // With nothing to follow, or a session already closed, the line stays as it is.
    if (!newSpeed_ || !session_.isOpen())
        return false;
    // Reached before the first write; the adapter does not change its mind.
    session_.setLineSpeed(*newSpeed_);
    // std::exchange clears newSpeed_, so the line follows a speed only once.
    report.lineSpeedAfter = *std::exchange(newSpeed_, std::nullopt);
    return true;
}

bool ModuleJob::readBackAll(PortReport& report)
{
    // The stage counts only the writes that were acknowledged.
    beginStage(JobStage::Verifying,
               std::count_if(report.registers.begin(), report.registers.end(),
                             [](const RegisterRecord& record) { return record.written; }));
    // Data Rate's read-back first: it tells at once whether the module took the new speed.
    QList<RegisterRecord*> order = dataRateAt(
        report, [](const RegisterRecord& record) { return record.written; }, false);
    for (RegisterRecord* record : order) {
        if (!transact(*record, Step::ReadBack, report))
            return false;
        record->result =
            record->after == record->expected ? RegisterResult::Written : RegisterResult::VerifyDiffers;
    }
    return true;
}

void ModuleJob::judge(PortReport& report) const
{
    QStringList differing;
    // value() takes the read-back if there is one, else the read: a Differs record shows what it
    // held, a VerifyDiffers one what it read back.
    for (const RegisterRecord& record : report.registers)
        if (record.result == RegisterResult::Differs || record.result == RegisterResult::VerifyDiffers)
            differing.append(QStringLiteral("%1 %2 %3, not %4")
                                 .arg(registers::registerName(record.index),
                                      record.result == RegisterResult::Differs ? QStringLiteral("holds")
                                                                               : QStringLiteral("read back"))
                                 .arg(*record.value())
                                 .arg(*record.expected));
    report.status = differing.isEmpty() ? PortStatus::Ok : PortStatus::Differs;
    // A few in words; the registers list says it all.
    constexpr qsizetype named = 3;
    // With 5 differing registers the message names the first three and ends with " and 2 more";
    // with none the message is empty and the status Ok.
    report.message = differing.mid(0, named).join(QLatin1String("; "));
    if (differing.size() > named)
        report.message += QStringLiteral(" and %1 more").arg(differing.size() - named);
}

QString ModuleJob::describe(Step step, int index)
{
    const QString name = registers::registerName(index);
    switch (step) {
    case Step::Read:
        return QStringLiteral("the read of ") + name;
    case Step::Write:
        return QStringLiteral("the write of ") + name;
    case Step::ReadBack:
        return QStringLiteral("the read-back of ") + name;
    }
    // Reached only for a Step outside the three cases.
    return name;
}

bool ModuleJob::needsWrite(const RegisterRecord& record) const
{
    // Set writes every register. Apply writes all of them with writeAll, else only those read with
    // another value. Read and diff never write.
    return plan_.kind == JobKind::Set ||
           (plan_.kind == JobKind::Apply && (plan_.writeAll || record.before != record.expected));
}

std::optional<link::TransactionResult> ModuleJob::attempt(const RegisterRecord& record, Step step,
                                                          int attempts, int& tries, PortReport& report)
{
    const quint8 address = registers::registerEntry(record.index).address;
    link::TransactionResult result;
    for (int made = 0; made < attempts; ++made) {
        // The stop flag is looked at before each try, so a stop never cuts into a transaction in
        // progress.
        if (stopRequested_) {
            report.status = PortStatus::Interrupted;
            report.message = QStringLiteral("interrupted before ") + describe(step, record.index);
            return std::nullopt;
        }
        result = step == Step::Write ? session_.writeRegister(address, *record.expected)
                                     : session_.readRegister(address);
        ++tries;
        const link::TransactionOutcome outcome = result.outcome;
        // An acknowledge ends the tries, and a failed device or an abandoned transaction stops
        // them at once. Silence, a refusal or a short reply is tried again, up to attempts tries
        // in all.
        if (result.acknowledged() || outcome == link::TransactionOutcome::DeviceFailed ||
            outcome == link::TransactionOutcome::Abandoned)
            break;
    }
    // Returns the last try's result; nothing only when a stop was found.
    return result;
}

bool ModuleJob::transact(RegisterRecord& record, Step step, PortReport& report)
{
    int tries = 0; // of this transaction; the record counts those of every step
    // Whether the module took the new speed, one try at the old one tells.
    std::optional<link::TransactionResult> result =
        attempt(record, step, newSpeed_ ? 1 : plan_.retries + 1, tries, report);
    // A Data Rate write whose acknowledge was lost may have taken all the same:
    // the module then no longer hears its repeats at the old speed.
    if (step == Step::Write && result && result->outcome == link::TransactionOutcome::NoReply)
        newSpeed_ = speedAskedBy(record);
    // On silence with a speed pending, the line moves to that speed and the transaction gets its
    // full tries again there. With retries 2 and a Data Rate write no one hears, that is 3 tries
    // at the old speed and up to 3 at the new, so 6 go into the record's attempts.
    if (result && result->outcome == link::TransactionOutcome::NoReply && followNewSpeed(report))
        result = attempt(record, step, plan_.retries + 1, tries, report);
    else if (result && result->acknowledged())
        newSpeed_.reset(); // it still talks at the old speed: its Data Rate did not take
    // The record's attempts add up over its read, its write and its read-back.
    record.attempts += tries;
    if (!result)
        return false;
    if (!result->acknowledged()) {
        fail(*result, record, step, tries, report);
        return false;
    }
    // From the first acknowledge on, silence is taken for the module going away.
    answered_ = true;
    switch (step) {
    case Step::Read:
        record.before = result->value;
        break;
    case Step::Write:
        record.written = true;
        break;
    case Step::ReadBack:
        record.after = result->value;
        break;
    }
    // Only successful transactions count toward progress, which is reported after each one.
    ++progress_.stageDone;
    ++progress_.done;
    if (onProgress_)
        onProgress_(progress_);
    return true;
}

// stageDone starts again at 0 with each stage, while done keeps counting across the stages.
void ModuleJob::beginStage(JobStage stage, qsizetype transactions)
{
    progress_.stage = stage;
    progress_.stageDone = 0;
    progress_.stageTotal = int(transactions);
}

void ModuleJob::fail(const link::TransactionResult& result, RegisterRecord& record, Step step, int attempts,
                     PortReport& report) const
{
    const QString what = describe(step, record.index);
    const QString tries =
        attempts == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(attempts);
    // Set first; the abandoned cases below replace it with Abandoned.
    record.result = RegisterResult::Failed;
    switch (result.outcome) {
    case link::TransactionOutcome::NoReply:
        // Silence after answers means the module went away during the job.
        report.status = answered_ ? PortStatus::DeviceFailed : PortStatus::NoReply;
        report.message = answered_
                             ? QStringLiteral("the module stopped answering at %1 (%2)").arg(what, tries)
                             : QStringLiteral("no reply to %1 (%2)").arg(what, tries);
        // lineSpeedAfter is set only once the line followed a Data Rate write, so the message
        // names both speeds that were tried.
        if (report.lineSpeedAfter)
            report.message += QStringLiteral(", at %1 baud as its Data Rate says and at %2 before")
                                  .arg(report.lineSpeedAfter)
                                  .arg(report.lineSpeed);
        break;
    case link::TransactionOutcome::NotAcknowledged:
    case link::TransactionOutcome::ShortReply:
        report.status = PortStatus::Refused;
        // The reply shows as spaced upper-case hex bytes, or as "nothing" when it is empty.
        report.message =
            QStringLiteral("%1 was answered with %2 (%3)")
                .arg(what,
                     result.reply.isEmpty() ? QStringLiteral("nothing")
                                            : QString::fromLatin1(result.reply.toHex(' ').toUpper()),
                     tries);
        break;
    case link::TransactionOutcome::DeviceFailed:
        report.status = PortStatus::DeviceFailed;
        report.message = QStringLiteral("the device failed during %1").arg(what);
        break;
    // A write that was cut short is named as possibly taken, since the module may have acted on
    // it.
    case link::TransactionOutcome::Abandoned:
    case link::TransactionOutcome::OpenFailed:
    case link::TransactionOutcome::Acknowledged:
        record.result = RegisterResult::Abandoned;
        report.status = PortStatus::Interrupted;
        report.message = step == Step::Write
                             ? QStringLiteral("abandoned %1, which may or may not have taken").arg(what)
                             : QStringLiteral("abandoned %1").arg(what);
        break;
    }
}

} // namespace ardenza::station
