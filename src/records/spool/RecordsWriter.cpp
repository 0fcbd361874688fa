/*
 * Runs every call on the RecordKeeper in one thread of its own. Each public method wraps its call
 * in a lambda, and post queues it to context_, which lives in thread_. post returns a future that
 * a shared QPromise fills once the lambda has run. Calls queued from one thread run in the order
 * they were posted.
 */
#include "records/spool/RecordsWriter.h"

#include <QPromise>

namespace ardenza::records {

RecordsWriter::RecordsWriter(StoreLocation store, StoreLocation spool)
    : context_(new QObject), keeper_(std::make_unique<RecordKeeper>(std::move(store), std::move(spool)))
{
    thread_.setObjectName(QStringLiteral("records writer"));
    context_->moveToThread(&thread_);
    thread_.start();
}

RecordsWriter::~RecordsWriter()
{
    // After the records handed over: the keeper's connections close in the
    // thread that opened them.
    QMetaObject::invokeMethod(context_, [this] {
        keeper_.reset();
        thread_.quit();
    });
    // The destructor's lambda is queued behind every earlier post, so wait returns only once those
    // have run and the keeper is gone. context_ is deleted only after its thread has stopped.
    thread_.wait();
    delete context_;
}

template <typename Result, typename Work> QFuture<Result> RecordsWriter::post(Work work)
{
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // The promise is shared with the lambda so that it outlives post. Its future has already been
    // returned by the time the keeper's work fills it.
    QMetaObject::invokeMethod(context_, [promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

QFuture<std::optional<StoreError>> RecordsWriter::openStore()
{
    return post<std::optional<StoreError>>([this] { return keeper_->openStore(); });
}

QFuture<KeepOutcome> RecordsWriter::write(ModuleRecord record)
{
    return post<KeepOutcome>([this, record = std::move(record)] { return keeper_->keep(record); });
}

QFuture<ForwardReport> RecordsWriter::forwardSpool()
{
    return post<ForwardReport>([this] { return keeper_->forward(); });
}

} // namespace ardenza::records
