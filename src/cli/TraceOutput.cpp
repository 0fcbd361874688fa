/*
 * Opens the trace target once, then writes batches of lines from any thread. Each batch is joined
 * into one buffer and written and flushed under the mutex, so batches from different threads never
 * mix.
 */
#include "cli/TraceOutput.h"

#include <QMutexLocker>

#include <cstdio>

namespace ardenza::cli {

bool TraceOutput::open(const QString& target, QString* error)
{
    const bool opened =
        target == QLatin1String("-")
            ? file_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered)
            : (file_.setFileName(target), file_.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!opened)
        *error = QStringLiteral("cannot write the trace to %1: %2").arg(target, file_.errorString());
    return opened;
}

void TraceOutput::write(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    // The text is built before the lock, so the lock is held only while writing.
    const QMutexLocker lock(&mutex_);
    file_.write(bytes);
    file_.flush();
}

} // namespace ardenza::cli
