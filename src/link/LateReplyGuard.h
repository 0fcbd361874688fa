#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

namespace ardenza::link {

// A module may answer after the reply limit (one waking from its sleep mode,
// a slow adapter); that reply belongs to no later transaction. After a
// transaction without a whole reply, whatever arrives within this long is
// taken for the late reply and dropped before the next frame goes out: the
// reply limit again, plus the reply's own bytes on the wire at the line's
// speed, 10 bits a byte. A reply up to twice the limit late is caught so.
int lateReplyGuardMs(int replyTimeLimitMs, qint32 lineSpeed, int replyLength);

// The guard of one line, which may outlive a session: raised by a reply
// shorter than wanted, down once its time has passed.
class LateReplyGuard {
public:
    explicit LateReplyGuard(QDeadlineTimer until = {}) : until_(until) {}

    // After each transaction: fewer bytes than wanted raise the guard from now.
    void afterReply(qsizetype received, int wanted, int replyTimeLimitMs, qint32 lineSpeed);
    // How long the line stays guarded; 0 once the guard is down.
    qint64 remainingMs() const { return until_.remainingTime(); }
    QDeadlineTimer until() const { return until_; }

private:
    QDeadlineTimer until_; // expired: down
};

} // namespace ardenza::link
