#pragma once

#include <QtGlobal>

// How much the board gives its clients: however many connect and whatever
// they send, it holds no more than this of the process's descriptors and
// memory, so that the ports and the store always have theirs.
namespace ardenza::board {

struct ConnectionLimits {
    int maxConnections = 128;           // sockets at once, the event connections among them
    qsizetype maxHeadBytes = 16 * 1024; // a request's line and header fields
    int headTimeoutMs = 5000;           // for the whole head, from the connection's start
    int replyTimeoutMs = 30000;         // for the client to take the answer
};

} // namespace ardenza::board
