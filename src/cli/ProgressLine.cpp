/*
 * Keeps one line on standard error, redrawn with a carriage return and an erase-line code, showing
 * done/total for each port. It does nothing unless wanted and standard error is a terminal, and
 * the destructor clears it.
 */
#include "cli/ProgressLine.h"

#include "cli/Output.h"

#include <QStringList>

namespace ardenza::cli {

ProgressLine::ProgressLine(int ports, bool wanted)
    : active_(wanted && outputSink().isTerminal(Stream::Error)), counts_(ports)
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::update(int port, int done, int total)
{
    if (!active_)
        return;
    counts_[port] = {done, total};
    QStringList parts;
    for (const Count& count : counts_)
        parts.append(QStringLiteral("%1/%2").arg(count.done).arg(count.total));
    printRawError("\r\033[Ktransactions per port: " + parts.join(QLatin1String("  ")).toLocal8Bit());
    shown_ = true;
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    printRawError("\r\033[K");
    shown_ = false;
}

} // namespace ardenza::cli
