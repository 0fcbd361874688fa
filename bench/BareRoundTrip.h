#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The shortest round trips a program can make without Qt: open the device,
// raw mode, write a frame, poll, read the reply, and close.
namespace ardenza::bench {

// The register value, or -1 when the device failed or did not answer within timeLimitMs.
int bareReadRoundTrip(const QString& device, quint8 address, int timeLimitMs);

// Frames sent one after the other on one opening, each waiting for its
// reply's length: what the emulator and the machine allow without Qt. The
// seconds it took, or nothing when a reply did not come.
std::optional<double> bareTransactions(const QString& device, qint32 baud, const QList<QByteArray>& frames,
                                       const QList<int>& replyLengths, int timeLimitMs);

} // namespace ardenza::bench
