#include "link/LateReplyGuard.h"

#include "registers/LineDefaults.h"

namespace ardenza::link {

int lateReplyGuardMs(int replyTimeLimitMs, qint32 lineSpeed, int replyLength)
{
    const qint64 bits = qint64(registers::BitsPerByte) * replyLength * 1000;
    // Rounded up: the guard never ends before the reply's last byte could.
    const qint64 wireMs = lineSpeed > 0 ? (bits + lineSpeed - 1) / lineSpeed : 0;
    return replyTimeLimitMs + int(wireMs);
}

void LateReplyGuard::afterReply(qsizetype received, int wanted, int replyTimeLimitMs, qint32 lineSpeed)
{
    if (received < wanted)
        until_ = QDeadlineTimer(lateReplyGuardMs(replyTimeLimitMs, lineSpeed, wanted), Qt::PreciseTimer);
}

} // namespace ardenza::link
