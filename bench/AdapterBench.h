#pragma once

#include <QString>
#include <QStringList>

// Real adapters and real modules, as the emulator models them: what an FTDI
// adapter's 16 ms latency timer costs an apply and what 1 ms gives, what
// -b auto costs on a module at 115200 baud, and what the opening's look at
// the adapter and the line's speed adds to a job at a known speed.
namespace ardenza::bench {

// profiles: two whose every register differs from the other's.
void realAdapters(const QString& simProgram, const QString& cliProgram, const QStringList& profiles);

} // namespace ardenza::bench
