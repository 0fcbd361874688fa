#pragma once

#include <QtGlobal>

namespace ardenza {

// A module may answer after the reply limit (one waking from its sleep mode,
// a slow adapter); that reply belongs to no later transaction. After a
// transaction without a whole reply, whatever arrives within this long is
// taken for the late reply and dropped before the next frame goes out: the
// reply limit again, plus the reply's own bytes on the wire at the line's
// speed, 10 bits a byte. A reply up to twice the limit late is caught so.
int lateReplyGuardMs(int replyTimeLimitMs, qint32 lineSpeed, int replyLength);

} // namespace ardenza
