/*
 * Formats the trace lines of one port opening and sends each one to the sink, or else to the
 * ardenza.link category at debug level. enabled_ is fixed at construction: with no sink and with
 * debug off, every event method returns without formatting anything. opened and openFailed restart
 * the clock, so each line carries the time since the latest opening attempt.
 */
#include "link/LinkTrace.h"

namespace ardenza::link {

// Only warnings and above are on by default; the debug trace lines need the category switched on.
Q_LOGGING_CATEGORY(linkLog, "ardenza.link", QtWarningMsg)

LinkTrace::LinkTrace(QString device, TraceSink sink)
    : device_(std::move(device)), sink_(std::move(sink)), enabled_(sink_ || linkLog().isDebugEnabled())
{
}

void LinkTrace::opened(qint32 lineSpeed)
{
    sinceOpening_.start();
    if (enabled_)
        write(QStringLiteral("open %1 baud").arg(lineSpeed));
}

void LinkTrace::openFailed(const QString& systemText)
{
    sinceOpening_.start();
    if (enabled_)
        write(QStringLiteral("open failed: ") + systemText);
}

void LinkTrace::latencyLowered(int foundMs, int nowMs)
{
    if (enabled_)
        write(QStringLiteral("latency timer %1 ms, low latency set: now %2 ms").arg(foundMs).arg(nowMs));
}

void LinkTrace::speedChanged(qint32 lineSpeed)
{
    if (enabled_)
        write(QStringLiteral("speed %1 baud").arg(lineSpeed));
}

void LinkTrace::speedRefused(qint32 lineSpeed)
{
    if (enabled_)
        write(QStringLiteral("speed %1 baud: the adapter cannot reach it").arg(lineSpeed));
}

void LinkTrace::sent(const QByteArray& frame)
{
    // Uppercase hex, one space between bytes: the bytes 0xFF, 0x02 give "> FF 02".
    if (enabled_)
        write(QStringLiteral("> ") + QString::fromLatin1(frame.toHex(' ').toUpper()));
}

void LinkTrace::received(const QByteArray& reply)
{
    if (enabled_)
        write(reply.isEmpty() ? QStringLiteral("< (nothing)")
                              : QStringLiteral("< ") + QString::fromLatin1(reply.toHex(' ').toUpper()));
}

void LinkTrace::dropped(const QByteArray& late)
{
    if (enabled_ && !late.isEmpty())
        write(QStringLiteral("< late, dropped: ") + QString::fromLatin1(late.toHex(' ').toUpper()));
}

void LinkTrace::deviceFailed()
{
    if (enabled_)
        write(QStringLiteral("device failed"));
}

void LinkTrace::closed()
{
    if (enabled_)
        write(QStringLiteral("close"));
}

void LinkTrace::write(const QString& event)
{
    const double ms = double(sinceOpening_.nsecsElapsed()) / 1e6;
    // Milliseconds with three decimals: 12345678 ns after opening gives e.g. "/dev/ttyUSB0 +12.346
    // ms close".
    const QString line = QStringLiteral("%1 +%2 ms %3").arg(device_).arg(ms, 0, 'f', 3).arg(event);
    if (sink_)
        sink_(line);
    else
        qCDebug(linkLog).noquote() << line;
}

} // namespace ardenza::link
