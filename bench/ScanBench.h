#pragma once

#include <QString>

// What one scanner for a fixture costs the loop: apply --loop in process on
// eight emulated modules at 2400 baud, each module's unit id scanned before
// it is put in, against the same loop without --scan, runs interleaved.
namespace ardenza::bench {

void scanInTheLoop(const QString& profile);

} // namespace ardenza::bench
