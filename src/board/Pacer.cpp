/*
 * Runs an action at most once per interval. A request runs it at once if the interval has passed
 * since the last run; otherwise it arms one single-shot timer, and requests made while that timer
 * is pending are absorbed.
 */
#include "board/Pacer.h"

namespace ardenza::board {

Pacer::Pacer(int intervalMs, std::function<void()> action, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs), action_(std::move(action))
{
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &Pacer::run);
}

void Pacer::request()
{
    if (pending_.isActive())
        return;
    if (!sinceRun_.isValid() || sinceRun_.hasExpired(intervalMs_))
        run();
    else
        pending_.start(int(intervalMs_ - sinceRun_.elapsed()));
}

void Pacer::run()
{
    sinceRun_.start();
    action_();
}

} // namespace ardenza::board
