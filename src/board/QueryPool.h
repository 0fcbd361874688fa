#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The store's questions, answered on threads of their own so that the
// board's thread (the page, its assets, /api/info, every socket) never waits
// for a store. Each thread has its own answerer (Qt SQL connections belong to
// the thread that opened them), made there. Questions wait their turn in the
// order they came, at most QueryLimits::mostWaiting new ones at a time; the
// next pieces of answers already under way always find a place, and there
// is at most one of those a connection. Made, used and ended in one thread,
// to which the answers come back.
namespace ardenza::board {

class RecordsView;

struct QueryLimits {
    int threads = 2;              // store connections at once
    int mostWaiting = 32;         // new questions waiting beyond those being answered
    int statementLimitMs = 10000; // for one statement of a question, which the store then ends
};

class QueryPool {
public:
    using Answerer = RecordsView;
    QueryPool(QueryLimits limits, std::function<std::unique_ptr<Answerer>()> makeAnswerer);
    ~QueryPool(); // waits for the questions being answered; drops those waiting

    enum class Turn {
        New,       // refused when mostWaiting wait
        Continued, // the next piece of an answer under way
    };

    // work runs on one of the threads; done gets its result back in this
    // one, unless receiver is gone by then. False, with neither run, when
    // too many new questions wait.
    template <typename Result>
    bool ask(QObject* receiver, std::function<Result(Answerer&)> work, std::function<void(Result)> done,
             Turn turn = Turn::New);

private:
    using Job = std::function<void(Answerer&)>;
    bool enqueue(Job job, Turn turn);
    void serve(const std::function<std::unique_ptr<Answerer>()>& makeAnswerer);

    QueryLimits limits_;
    QObject mailbox_; // in this thread: where the answers come back to
    std::mutex mutex_;
    std::condition_variable wake_;
    struct Waiting {
        Job job;
        Turn turn;
    };
    std::deque<Waiting> jobs_;
    int waitingNew_ = 0; // of jobs_
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

template <typename Result>
bool QueryPool::ask(QObject* receiver, std::function<Result(Answerer&)> work,
                    std::function<void(Result)> done, Turn turn)
{
    return enqueue(
        [work = std::move(work), done = std::move(done), receiver = QPointer<QObject>(receiver),
         mailbox = &mailbox_](Answerer& answerer) {
            QMetaObject::invokeMethod(
                mailbox,
                [done, receiver, result = work(answerer)] {
                    if (receiver)
                        done(result);
                },
                Qt::QueuedConnection);
        },
        turn);
}

} // namespace ardenza::board
