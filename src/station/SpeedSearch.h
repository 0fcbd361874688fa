#pragma once

#include "link/LinkSession.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <optional>

// -b auto: the speed a module answers at, found on an open session with a
// probe read at each speed, one reply limit each, without repeats.
namespace ardenza::station {

struct SpeedSearch {
    std::optional<qint32> found; // the session talks at it now
    QList<qint32> tried;         // in order, the one found last
    QList<qint32> unreachable;   // speeds the adapter could not set
};

// Tries first, then the others in the search order, until one answers, the
// device fails or a stop comes. Without an answer the session is back at first.
SpeedSearch findModuleSpeed(link::LinkSession& session, qint32 first, const std::atomic<bool>& stop);

// "no module answers at 2400, 9600 or 19200 baud; the adapter cannot reach 10400 or 31250 baud"
QString speedSearchFailure(const SpeedSearch& search);

// After a job met no reply at the speed it was given: one probe at each
// other speed, so that only a failed job pays for it. The speed a module
// answers at, if any.
std::optional<qint32> findOtherSpeed(link::LinkSession& session, qint32 given, const std::atomic<bool>& stop);

// A production loop at a fixed speed, while no module answers at it: one
// other speed probed every few polls, in turn, so that a module put in at
// another speed is said instead of waited for. The session is back at the
// port's speed after each probe.
class OtherSpeedWatch {
public:
    // A probe without a reply costs its poll a reply limit and the guard after it:
    // the poll for a module at the port's speed comes that much later.
    static constexpr int PollsPerProbe = 4;

    explicit OtherSpeedWatch(qint32 own);
    // Once a poll: the speed a module answered at. The same speed is probed
    // at every poll then, until it stops answering.
    std::optional<qint32> poll(link::LinkSession& session);

private:
    qint32 own_;
    QList<qint32> others_;
    qsizetype next_ = 0;
    int polls_ = 0;
    bool answering_ = false;
};

// "a module answers at 19200 baud: use -b 19200 or -b auto"
QString otherSpeedHint(qint32 speed);

} // namespace ardenza::station
