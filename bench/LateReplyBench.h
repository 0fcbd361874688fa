#pragma once

#include <QString>

// What the late replies' guard costs a module that always answers in time:
// its look at every transaction, against a session's and the window's 39
// transactions of an apply+verify without those looks; and, as a figure
// without a target, what one late reply costs the next transaction.
namespace ardenza::bench {

void lateReplyGuard(const QString& simProgram);

} // namespace ardenza::bench
