#pragma once

#include <QString>
#include <QtGlobal>

// The shortest read round trip a program can make without Qt: open the
// device, raw mode, write the 4-byte read frame, poll, read 3 bytes, close.
namespace ardenza::bench {

// The register value, or -1 when the device failed or did not answer within timeLimitMs.
int bareReadRoundTrip(const QString& device, quint8 address, int timeLimitMs);

} // namespace ardenza::bench
