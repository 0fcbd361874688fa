#include "cli/ProgressLine.h"

#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace ardenza::cli {

ProgressLine::ProgressLine(int ports, bool wanted)
    : active_(wanted && ::isatty(STDERR_FILENO) == 1), counts_(ports)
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
    std::fprintf(stderr, "\r\033[Ktransactions per port: %s", qPrintable(parts.join(QLatin1String("  "))));
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

} // namespace ardenza::cli
