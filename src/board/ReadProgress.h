#pragma once

#include <QtGlobal>

#include <chrono>

// Since when a client has taken nothing of what waits for it, told from
// samples of how much it has taken so far and how much waits: the clock
// starts again whenever it has taken more, or nothing waits for it. A
// client's reads are seen only as what its side acknowledges, so this is
// the last byte its buffers took.
namespace ardenza::board {

class ReadProgress {
public:
    using Clock = std::chrono::steady_clock;

    void sample(qint64 taken, qint64 waiting, Clock::time_point now);
    // Zero while nothing waits for it.
    Clock::duration idleFor(Clock::time_point now) const;

private:
    qint64 taken_ = -1;
    bool waiting_ = false;
    Clock::time_point since_;
};

} // namespace ardenza::board
