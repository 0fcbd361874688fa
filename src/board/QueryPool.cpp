/*
 * Runs queued jobs on a fixed set of worker threads, each with an answerer that makeAnswerer
 * builds on that thread. enqueue pushes a job under the mutex and wakes one worker. serve pops
 * jobs in arrival order and runs each outside the lock. Only New jobs count against mostWaiting.
 * The destructor discards the waiting jobs and joins each worker after its current job.
 */
#include "board/QueryPool.h"

#include "board/RecordsView.h"

namespace ardenza::board {

QueryPool::QueryPool(QueryLimits limits, std::function<std::unique_ptr<Answerer>()> makeAnswerer)
    : limits_(limits)
{
    for (int i = 0; i < limits_.threads; ++i)
        threads_.emplace_back([this, makeAnswerer] { serve(makeAnswerer); });
}

QueryPool::~QueryPool()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

bool QueryPool::enqueue(Job job, Turn turn)
{
    {
        const std::lock_guard lock(mutex_);
        if (turn == Turn::New) {
            // Continued jobs skip this check, so enqueue never refuses the next piece of an answer
            // under way.
            if (waitingNew_ >= limits_.mostWaiting)
                return false;
            ++waitingNew_;
        }
        jobs_.push_back({std::move(job), turn});
    }
    wake_.notify_one();
    return true;
}

void QueryPool::serve(const std::function<std::unique_ptr<Answerer>()>& makeAnswerer)
{
    const std::unique_ptr<Answerer> answerer = makeAnswerer();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // Ending is checked before taking a job; the destructor has already cleared the queue
            // by then.
            if (ending_)
                return;
            job = std::move(jobs_.front().job);
            if (jobs_.front().turn == Turn::New)
                --waitingNew_;
            jobs_.pop_front();
        }
        job(*answerer);
    }
}

} // namespace ardenza::board
