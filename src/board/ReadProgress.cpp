/*
 * Tracks how long a client has left waiting bytes untaken. since_ restarts whenever taken changes
 * or nothing waits; idleFor measures from it.
 */
#include "board/ReadProgress.h"

namespace ardenza::board {

void ReadProgress::sample(qint64 taken, qint64 waiting, Clock::time_point now)
{
    if (taken != taken_ || waiting <= 0)
        since_ = now;
    taken_ = taken;
    waiting_ = waiting > 0;
}

ReadProgress::Clock::duration ReadProgress::idleFor(Clock::time_point now) const
{
    return waiting_ ? now - since_ : Clock::duration::zero();
}

} // namespace ardenza::board
