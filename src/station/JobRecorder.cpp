/*
 * Writes each port's report as a record through a RecordsWriter that has a store and a spool.
 * Reports are handed back to their callbacks in the order keep() received them, each with its
 * record id or, when no record was stored, as failed. Without a store location nothing is written
 * and reports pass straight through. Asynchronous writes and spool forwarding are counted in
 * pending_; finish() runs a local event loop until that count reaches zero. Notices for the user
 * go to notice_, and trace lines go only to a sink set with traceTo.
 */
#include "station/JobRecorder.h"

#include "records/spool/RecordsWriter.h"
#include "records/store/RecordSchema.h"

#include <QEventLoop>

namespace ardenza::station {

JobRecorder::JobRecorder(RecordContext context, Notice notice)
    : context_(std::move(context)), notice_(std::move(notice))
{
}

JobRecorder::~JobRecorder() = default;

std::unique_ptr<JobRecorder>
JobRecorder::start(RecordContext context, const std::optional<records::StoreLocation>& store, Notice notice)
{
    std::unique_ptr<JobRecorder> recorder(new JobRecorder(std::move(context), std::move(notice)));
    // No location, or a location of kind None, leaves writer_ null, and every other method then
    // acts as a pass-through.
    if (!store || store->kind == records::StoreKind::None)
        return recorder;
    const records::StoreLocation spool = records::StoreLocation::spoolFor(*store);
    recorder->storeText_ = store->displayText();
    recorder->spoolPath_ = spool.path;
    recorder->writer_ = std::make_unique<records::RecordsWriter>(*store, spool);
    // Opening starts here, and storeReady() reads its result.
    recorder->opening_ = recorder->writer_->openStore();
    return recorder;
}

std::optional<records::StoreError> JobRecorder::storeReady()
{
    if (!writer_)
        return std::nullopt;
    const std::optional<records::StoreError> error = opening_.result();
    // Only a Refused store is returned to the caller. Any other opening error becomes a notice,
    // and records go to the spool instead.
    if (error && error->failure == records::StoreFailure::Refused)
        return error;
    if (error) {
        notice_(QStringLiteral("%1; the records wait in the spool %2 until it can be reached")
                    .arg(error->message, spoolPath_));
        return std::nullopt;
    }
    // pending_ is raised before forwarding starts, so finish() waits for it as well as for the
    // record writes.
    ++pending_;
    writer_->forwardSpool().then(&receiver_, [this](const records::ForwardReport& report) {
        forwarded(report);
        done();
    });
    return std::nullopt;
}

void JobRecorder::forwarded(const records::ForwardReport& report)
{
    if (report.salvage && report.salvage->problem.isEmpty())
        notice_(report.salvage->text(spoolPath_));
    if (report.forwarded > 0)
        notice_(QStringLiteral("forwarded %1 records from the spool %2 to %3")
                    .arg(report.forwarded)
                    .arg(spoolPath_, storeText_));
    // Remaining records are reported with the problem. A problem with nothing remaining gets a
    // message of its own.
    if (report.remaining > 0)
        notice_(QStringLiteral("%1 records still wait in the spool %2: %3")
                    .arg(report.remaining)
                    .arg(spoolPath_, report.problem));
    else if (!report.problem.isEmpty())
        notice_(QStringLiteral("the spool %1 could not be forwarded: %2").arg(spoolPath_, report.problem));
}

void JobRecorder::traceTo(link::TraceSink trace)
{
    trace_ = std::move(trace);
    if (writer_)
        this->trace(QStringLiteral("records to %1, spool %2").arg(storeText_, spoolPath_));
}

void JobRecorder::keep(const PortReport& report, Kept then)
{
    if (!writer_) {
        then(report);
        return;
    }
    // Every report takes its place in inOrder_, so callbacks come back in keep() order even when a
    // later write completes first.
    Waiting& entry = inOrder_.emplace_back(Waiting{.report = report, .then = std::move(then)});
    // A record tells what was done to a module; a job whose port never
    // opened met none, and its status and message say why.
    if (isOpeningFailure(report.status)) {
        // An opening failure ends at once with its own report and writes no record, but it still
        // waits behind earlier entries.
        entry.ended = report;
        handOn();
        return;
    }
    ++pending_;
    writer_->write(moduleRecord(report, context_))
        .then(&receiver_, [this, &entry](const records::KeepOutcome& outcome) {
            // Once a refusal is seen, storeRefused_ stays true for the rest of the run.
            storeRefused_ = storeRefused_ || outcome.storeRefused;
            entry.ended = ended(entry.report, outcome);
            handOn();
            done();
        });
}

void JobRecorder::handOn()
{
    // Hands on from the front only while entries have ended. If report A is still writing and B
    // has ended, B waits until A completes, and then both go out in order.
    while (!inOrder_.empty() && inOrder_.front().ended) {
        // The entry is moved out and popped before its callback runs.
        const Waiting next = std::move(inOrder_.front());
        inOrder_.pop_front();
        next.then(*next.ended);
    }
}

PortReport JobRecorder::ended(const PortReport& report, const records::KeepOutcome& outcome) const
{
    PortReport kept = report;
    const QString id = records::schema::idText(outcome.recordId);
    // The module number appears only when positive: port "p1" with module 3 gives "p1 module 3",
    // and with module 0 gives "p1".
    const QString module =
        report.module > 0 ? QStringLiteral("%1 module %2").arg(report.port).arg(report.module) : report.port;
    switch (outcome.place) {
    case records::RecordPlace::Store:
        kept.recordId = id;
        trace(QStringLiteral("records %1: record %2 in %3").arg(module, id, storeText_));
        break;
    case records::RecordPlace::Spool:
        kept.recordId = id;
        trace(QStringLiteral("records %1: record %2 in the spool %3").arg(module, id, spoolPath_));
        // A spooled record still gets its id, and the writer's message reaches the user as a
        // notice.
        notice_(QStringLiteral("%1: %2").arg(module, outcome.message));
        break;
    case records::RecordPlace::Nowhere:
        // The job itself may have gone well; without its record it counts as failed.
        kept.status = PortStatus::RecordNotStored;
        // The module's own status and message are kept in parentheses, with the comma added only
        // when there is a message.
        kept.message = QStringLiteral("%1 (the module itself: %2%3)")
                           .arg(outcome.message, statusName(report.status),
                                report.message.isEmpty() ? QString() : QStringLiteral(", ") + report.message);
        trace(QStringLiteral("records %1: record %2 not stored").arg(module, id));
        break;
    }
    return kept;
}

void JobRecorder::done()
{
    // Quits only when finish() is waiting. Completions that arrive earlier just count down.
    if (--pending_ == 0 && waiting_)
        waiting_->quit();
}

void JobRecorder::finish()
{
    // With nothing pending, returns at once without entering a loop.
    if (pending_ == 0)
        return;
    // The local loop lets the continuations on receiver_ run. waiting_ points to the loop so that
    // done() can quit it.
    QEventLoop loop;
    waiting_ = &loop;
    loop.exec();
    waiting_ = nullptr;
}

std::optional<QString> JobRecorder::storeText() const
{
    // Nothing when no store is used, which keeps that case apart from an empty text.
    return writer_ ? std::optional(storeText_) : std::nullopt;
}

void JobRecorder::trace(const QString& line) const
{
    if (trace_)
        trace_(line);
}

} // namespace ardenza::station
